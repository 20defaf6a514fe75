#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quorvel {

// What the binding hands to the library comes from the C runtime heap, zero-filled,
// and goes back to it; the library may be built against that runtime alone. It
// counts the blocks it has handed out and not yet taken back, so a leak on an
// error path shows.
class CallocAllocator {
  public:
    // Raises std::bad_alloc when the heap has no room.
    static void* allocate(std::size_t bytes);
    // Null is allowed and does nothing.
    static void release(void* block);
    static std::int64_t outstandingBlocks() { return _outstanding.load(); }

    // Allocates `count` zero-filled values of T.
    template <typename T>
    static T* allocateArray(std::size_t count) {
        return static_cast<T*>(allocate(count * sizeof(T)));
    }

  private:
    static inline std::atomic<std::int64_t> _outstanding{0};
};

}  // namespace quorvel

namespace quorvel {

// `count` zero-filled values of T from CallocAllocator, released when it goes
// (also on an error path). A count of 0 still allocates a block.
template <typename T>
class CallocArray {
  public:
    explicit CallocArray(std::size_t count)
        : _data(CallocAllocator::allocateArray<T>(count)), _count(count) {}
    ~CallocArray() { CallocAllocator::release(_data); }
    CallocArray(const CallocArray&) = delete;
    CallocArray& operator=(const CallocArray&) = delete;

    T* get() const { return _data; }
    std::size_t size() const { return _count; }
    T& operator[](std::size_t index) const { return _data[index]; }

  private:
    T* _data;
    std::size_t _count;
};

}  // namespace quorvel
