#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>

namespace quorvel {

// Throttles the rebuilds that pointer and hook input ask for to one frame per
// 16 ms: a request rebuilds at once when more than 15 ms passed since the last
// rebuild, else one rebuild is booked for the moment the 15 ms are over and
// further requests until then add nothing. The booked rebuild needs no further
// event, so the last change of a burst reaches the screen. Every rebuild here is
// a frame of its own, booked ones included: counting only the immediate ones
// would let the input right after a booked rebuild paint a second frame a few
// milliseconds after it, two frames where a display shows one. Only a rebuild
// whose frame is not painted yet takes later requests at once: they join that
// frame, which would otherwise paint without them (input that the event loop
// hands over between a rebuild and its paint, as it does after a stall) and
// leave them a whole interval behind.
class RepaintScheduler {
  public:
    // Wall-clock time in whole milliseconds.
    using Clock = std::function<std::int64_t()>;
    // Works out what changed and asks for it to be painted; returns whether it
    // asked for a paint.
    using Rebuild = std::function<bool()>;

    static constexpr std::int64_t kMinimumIntervalMs = 15;

    explicit RepaintScheduler(Rebuild rebuild, Clock clock = wallClockMs);

    void request();
    bool pending() const { return _pending; }
    // The frame asked for is being painted: what it shows is settled.
    void painting() { _unpainted = false; }

    // While one lives, requests only note that a rebuild is wanted, and the last
    // one to end makes that request: whatever one input event changes (the
    // stroke, the cursor) asks once, so it shares one frame and costs the event
    // loop no second pass.
    class Hold {
      public:
        explicit Hold(RepaintScheduler& scheduler);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        RepaintScheduler& _scheduler;
    };

    static std::int64_t wallClockMs();

  private:
    void _runBooked();
    // A rebuild that begins a frame.
    void _rebuildNow();

    Rebuild _rebuild;
    Clock _clock;
    bool _pending = false;
    // The frame's rebuild asked for a paint that has not begun yet.
    bool _unpainted = false;
    int _holds = 0;
    bool _requestedWhileHeld = false;
    // Zero, so the first request always rebuilds at once.
    std::int64_t _lastRepaintMs = 0;
    QTimer _bookedRebuild;
};

}  // namespace quorvel
