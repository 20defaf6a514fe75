/*
 * Rate limit kept as one time point. Each take moves _dueAt one interval past the later of itself
 * and now. A take is allowed while now is at least _dueAt minus the burst. At 4 per second (250 ms
 * interval, 750 ms burst), four takes at the same instant succeed and a fifth waits 250 ms.
 */
#include "host/qt/restack_budget.h"

#include <algorithm>

namespace quorvel::host {

RestackBudget::RestackBudget(int perSecond)
    : _interval(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / perSecond),
      _burst(_interval * (perSecond - 1)) {}

bool RestackBudget::take(Clock::time_point now) {
    if (now < nextAt()) return false;
    _dueAt = std::max(_dueAt, now) + _interval;
    return true;
}

RestackBudget::Clock::time_point RestackBudget::nextAt() const {
    return _dueAt - _burst;
}

}  // namespace quorvel::host
