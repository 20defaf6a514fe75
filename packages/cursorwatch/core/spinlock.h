#pragma once

#include <atomic>
#include <cstdint>

namespace cursorwatch {

// A one-byte busy-wait lock. The hook holds it only to copy a few bytes, so
// spinning is cheaper than any kernel lock; there is no timeout or fairness.
class Spinlock {
  public:
    void acquire() noexcept {
        while (_flag.exchange(1, std::memory_order_acquire) != 0) pause();
    }
    void release() noexcept { _flag.store(0, std::memory_order_release); }

  private:
    static void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<std::uint8_t> _flag{0};
};

class SpinlockGuard {
  public:
    explicit SpinlockGuard(Spinlock& lock) noexcept : _lock(lock) { _lock.acquire(); }
    SpinlockGuard(const SpinlockGuard&) = delete;
    SpinlockGuard& operator=(const SpinlockGuard&) = delete;
    ~SpinlockGuard() { _lock.release(); }

  private:
    Spinlock& _lock;
};

}  // namespace cursorwatch
