/*
 * Drives a QVariantAnimation from the current value towards 0 or 1, with its duration scaled by
 * the distance left. Each animated value is copied into _value, and onTick runs only when that
 * value changes. forward and reverse both go through _run. The finished handler and the
 * zero-length path both settle the status and hand over the pending onDone once.
 */
#include "utils/animation_controller.h"

#include <cmath>
#include <utility>

namespace quorvel {

AnimationController::AnimationController(std::chrono::milliseconds duration,
                                         std::function<void()> onTick)
    : _duration(duration), _onTick(std::move(onTick)) {
    QObject::connect(&_animation, &QVariantAnimation::valueChanged, &_animation,
                     [this](const QVariant& value) { _set(value.toDouble()); });
    QObject::connect(&_animation, &QAbstractAnimation::finished, &_animation, [this] {
        _set(_animation.endValue().toDouble());
        _status = _value >= 1.0 ? Status::completed : Status::dismissed;
        // The callback is moved out before it runs, so onDone may start another run and store a
        // new callback.
        if (auto done = std::exchange(_onDone, {})) done();
    });
}

bool AnimationController::isAnimating() const {
    return _animation.state() == QAbstractAnimation::Running;
}

void AnimationController::forward(std::function<void()> onDone) {
    _status = Status::forward;
    _run(1.0, std::move(onDone));
}

void AnimationController::reverse(std::function<void()> onDone) {
    _status = Status::reverse;
    _run(0.0, std::move(onDone));
}

void AnimationController::_run(double target, std::function<void()> onDone) {
    _animation.stop();
    _onDone = std::move(onDone);
    const double distance = std::abs(target - _value);
    // For example, reversing from 0.4 with a 300 ms duration gives lround(0.4 * 300) = 120 ms.
    const auto duration = static_cast<int>(std::lround(distance * _duration.count()));
    if (duration == 0) {
        // Already there: the run ends at once, as a run of no length does.
        _set(target);
        _status = target >= 1.0 ? Status::completed : Status::dismissed;
        if (auto done = std::exchange(_onDone, {})) done();
        return;
    }
    _animation.setStartValue(_value);
    _animation.setEndValue(target);
    _animation.setDuration(duration);
    _animation.start();
}

void AnimationController::stop() {
    // Cleared first, so a stopped run never calls its onDone.
    _onDone = {};
    _animation.stop();
}

void AnimationController::reset() {
    stop();
    _status = Status::dismissed;
    _set(0.0);
}

void AnimationController::_set(double value) {
    if (value == _value) return;
    _value = value;
    if (_onTick) _onTick();
}

}  // namespace quorvel
