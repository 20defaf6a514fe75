#include "windows/drawing/repaint_scheduler.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

namespace quorvel {

RepaintScheduler::RepaintScheduler(Rebuild rebuild, Clock clock)
    : _rebuild(std::move(rebuild)), _clock(std::move(clock)) {
    _bookedRebuild.setSingleShot(true);
    _bookedRebuild.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_bookedRebuild, &QTimer::timeout, [this] { _runBooked(); });
}

void RepaintScheduler::request() {
    if (_holds > 0) {
        _requestedWhileHeld = true;
        return;
    }
    const std::int64_t now = _clock();
    const bool intervalOver = now - _lastRepaintMs > kMinimumIntervalMs;
    if (_unpainted && !intervalOver) {
        // Joins the frame not painted yet, which stays the interval's one frame.
        _rebuild();
        return;
    }
    if (intervalOver) {
        // A booked rebuild that has not run yet is carried by this one.
        _pending = false;
        _bookedRebuild.stop();
        _rebuildNow();
        _lastRepaintMs = now;
        return;
    }
    if (_pending) return;
    _pending = true;
    const std::int64_t wait = std::clamp<std::int64_t>(
        kMinimumIntervalMs + 1 - (now - _lastRepaintMs), 0, kMinimumIntervalMs + 1);
    _bookedRebuild.start(static_cast<int>(wait));
}

void RepaintScheduler::_runBooked() {
    _pending = false;
    _rebuildNow();
    _lastRepaintMs = _clock();
}

void RepaintScheduler::_rebuildNow() {
    _unpainted = _rebuild();
}

RepaintScheduler::Hold::Hold(RepaintScheduler& scheduler) : _scheduler(scheduler) {
    ++_scheduler._holds;
}

RepaintScheduler::Hold::~Hold() {
    if (--_scheduler._holds > 0 || !std::exchange(_scheduler._requestedWhileHeld, false)) return;
    try {
        _scheduler.request();
    } catch (...) {
        // A frame that cannot be built is skipped; the next request tries again.
    }
}

std::int64_t RepaintScheduler::wallClockMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace quorvel
