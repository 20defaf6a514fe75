#pragma once

#include <chrono>

namespace quorvel::host {

// How often the program may restack its windows: a burst of `perSecond` restacks,
// then one each 1/`perSecond` s. A program that raises its own window whenever ours
// come above it would otherwise keep both restacking for ever.
class RestackBudget {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RestackBudget(int perSecond);

    // Takes one restack if the budget has one at `now`.
    bool take(Clock::time_point now);
    // When the budget has a restack again.
    Clock::time_point nextAt() const;

  private:
    Clock::duration _interval;
    // How far ahead of the steady rate a burst may run.
    Clock::duration _burst;
    // When the restacks taken so far would all have been due at the steady rate.
    Clock::time_point _dueAt{};
};

}  // namespace quorvel::host
