#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "screenroster.h"

namespace screenroster {

// How long screenroster_init waits at most for a new worker. A start normally
// takes a few hundred milliseconds, but the process's first window class and
// window took up to 3 s on a loaded machine (measured under Wine), and a start
// given up on leaves the application without display-change events for the whole
// session. The wait ends as soon as the worker is ready or has failed, so only a
// worker that hangs costs the whole limit.
inline constexpr std::chrono::seconds kWorkerStartLimit{10};

// Waits until `settled` holds, looking again each time the worker says that its
// state changed, at most kWorkerStartLimit; returns `settled()`. The caller's
// thread sleeps until that moment, not in steps.
bool waitForWorker(const std::function<bool()>& settled);
// The worker calls this after it became ready or ended.
void workerStateChanged();

// The display list, the lock that guards it and the host's callback: what the
// library keeps whatever platform its worker watches. Fixed storage, so nothing is
// allocated after start-up.
class DisplayRoster {
  public:
    enum class Report { never, always, whenChanged };

    // Replaces the list with what `enumerate` appends, under the lock; then, still
    // holding it, hands the list to the callback when `report` asks for it and one
    // is set.
    template <typename Enumerate>
    void rebuild(Enumerate enumerate, Report report) {
        std::lock_guard lock(_mutex);
        const Snapshot before = snapshot();
        _count = 0;
        enumerate(*this);
        if (report == Report::never || (report == Report::whenChanged && before == snapshot())) {
            return;
        }
        if (display_callback_t callback = _callback.load()) callback(_displays, _count);
    }

    // Adds a display at the next position; false once the list is full.
    bool append(int32_t x, int32_t y, int32_t width, int32_t height, bool primary,
                double scaleFactor);
    bool full() const { return _count >= SCREENROSTER_MAX_DISPLAYS; }
    // Marks the first display primary when none is.
    void ensurePrimary();

    void setCallback(display_callback_t callback) { _callback.store(callback); }
    // Under the lock: a callback under way finishes before this returns, and none
    // starts afterwards, so the host may free what its callback touches.
    void forgetCallbackAndList();

    int32_t copyTo(display_info_t* out, int32_t* inoutCount);
    int32_t count();

  private:
    struct Snapshot {
        std::array<display_info_t, SCREENROSTER_MAX_DISPLAYS> displays;
        int32_t count;
        bool operator==(const Snapshot& other) const;
    };
    Snapshot snapshot() const;

    std::mutex _mutex;
    std::atomic<display_callback_t> _callback{nullptr};
    display_info_t _displays[SCREENROSTER_MAX_DISPLAYS] = {};
    int32_t _count = 0;
};

// The one list of the process.
DisplayRoster& roster();

}  // namespace screenroster
