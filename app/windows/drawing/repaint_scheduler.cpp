#include "windows/drawing/repaint_scheduler.h"

#include <QDateTime>
#include <utility>

#include "windows/drawing/frame_callbacks.h"

namespace quorvel {

RepaintScheduler::RepaintScheduler(std::function<void()> rebuild, FrameCallbacks& frames,
                                   Clock clock)
    : _rebuild(std::move(rebuild)), _frames(frames), _clock(std::move(clock)) {}

void RepaintScheduler::request() {
    const std::int64_t now = _clock();
    if (now - _lastRepaintMs > kMinimumIntervalMs) {
        _rebuild();
        _lastRepaintMs = now;
        return;
    }
    if (_pending) return;
    _pending = true;
    _frames.book([this] {
        if (!_pending) return;
        _pending = false;
        _rebuild();
    });
}

std::int64_t RepaintScheduler::wallClockMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace quorvel
