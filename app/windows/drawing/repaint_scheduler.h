#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace quorvel {

class FrameCallbacks;

// Throttles the rebuilds that pointer and hook input ask for: a request rebuilds
// at once when more than 15 ms passed since the last immediate rebuild, else one
// rebuild is booked for after the next frame and further requests add nothing.
// A booked rebuild also asks for that frame itself, once the 15 ms are over, so
// the last change of a burst reaches the screen without any further event.
class RepaintScheduler {
  public:
    // Wall-clock time in whole milliseconds.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t kMinimumIntervalMs = 15;

    RepaintScheduler(std::function<void()> rebuild, FrameCallbacks& frames,
                     Clock clock = wallClockMs);

    void request();
    bool pending() const { return _pending; }

    static std::int64_t wallClockMs();

  private:
    void _runBooked();

    std::function<void()> _rebuild;
    FrameCallbacks& _frames;
    Clock _clock;
    bool _pending = false;
    // Zero, so the first request always rebuilds at once.
    std::int64_t _lastRepaintMs = 0;
    QTimer _frameRequest;
};

}  // namespace quorvel
