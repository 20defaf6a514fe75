#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>
#include <chrono>
#include <functional>

namespace quorvel {

// A value that runs linearly between 0 and 1 over a fixed duration, forward or in
// reverse from wherever it stands; a reverse run started at 0.4 takes 40 % of
// the duration. Curves are applied by the reader (`curved`).
class AnimationController {
  public:
    enum class Status { dismissed, forward, reverse, completed };

    AnimationController(std::chrono::milliseconds duration, std::function<void()> onTick);

    double value() const { return _value; }
    Status status() const { return _status; }
    bool isAnimating() const;
    // The value through the curve.
    double curved(const QEasingCurve& curve) const { return curve.valueForProgress(_value); }

    // `onDone` runs once when this run reaches its end, not when it is stopped.
    void forward(std::function<void()> onDone = {});
    void reverse(std::function<void()> onDone = {});
    void stop();
    // Stops and goes back to 0.
    void reset();

  private:
    void _run(double target, std::function<void()> onDone);
    void _set(double value);

    std::chrono::milliseconds _duration;
    std::function<void()> _onTick;
    std::function<void()> _onDone;
    QVariantAnimation _animation;
    double _value = 0.0;
    Status _status = Status::dismissed;
};

}  // namespace quorvel
