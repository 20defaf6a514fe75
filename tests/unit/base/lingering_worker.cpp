// A library whose thread outlives its handle: the thread waits to be released,
// then answers through the caller's callback, running the library's own code
// after the handle has closed.
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef _WIN32
#define LINGERING_EXPORT extern "C" __declspec(dllexport)
#else
#define LINGERING_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

std::mutex lock;
std::condition_variable releasedChanged;
bool released = false;

}  // namespace

LINGERING_EXPORT void start_lingering_worker(void (*answer)(int)) {
    std::thread([answer] {
        std::unique_lock hold(lock);
        releasedChanged.wait(hold, [] { return released; });
        answer(42);
    }).detach();
}

LINGERING_EXPORT void release_lingering_worker() {
    {
        const std::lock_guard hold(lock);
        released = true;
    }
    releasedChanged.notify_all();
}
