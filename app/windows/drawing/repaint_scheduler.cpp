#include "windows/drawing/repaint_scheduler.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

#include "windows/drawing/frame_callbacks.h"

namespace quorvel {

RepaintScheduler::RepaintScheduler(std::function<void()> rebuild, FrameCallbacks& frames,
                                   Clock clock)
    : _rebuild(std::move(rebuild)), _frames(frames), _clock(std::move(clock)) {
    _frameRequest.setSingleShot(true);
    _frameRequest.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_frameRequest, &QTimer::timeout, [this] { _runBooked(); });
}

void RepaintScheduler::request() {
    const std::int64_t now = _clock();
    if (now - _lastRepaintMs > kMinimumIntervalMs) {
        _rebuild();
        _lastRepaintMs = now;
        return;
    }
    if (_pending) return;
    _pending = true;
    _frames.book([this] { _runBooked(); });
    // Nothing else may cause a frame (the last move of a gesture): ask for one
    // when the throttle interval is over.
    const std::int64_t wait = std::clamp<std::int64_t>(
        kMinimumIntervalMs + 1 - (now - _lastRepaintMs), 0, kMinimumIntervalMs + 1);
    _frameRequest.start(static_cast<int>(wait));
}

void RepaintScheduler::_runBooked() {
    if (!_pending) return;
    _pending = false;
    _frameRequest.stop();
    _rebuild();
}

std::int64_t RepaintScheduler::wallClockMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace quorvel
