/*
 * Checks that a RestackBudget of 10 lets ten takes through at once, then one per tenth of a second
 * from the time nextAt gives, and that a long pause refills it only to ten.
 */
#include "host/qt/restack_budget.h"

#include <gtest/gtest.h>

namespace quorvel::host {
namespace {

using namespace std::chrono_literals;

TEST(RestackBudgetTest, ABurstThenOneEachTenthOfASecond) {
    RestackBudget budget(10);
    const RestackBudget::Clock::time_point start{100s};
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(budget.take(start)) << i;
    EXPECT_FALSE(budget.take(start));
    EXPECT_EQ(budget.nextAt(), start + 100ms);
    EXPECT_FALSE(budget.take(start + 99ms));
    EXPECT_TRUE(budget.take(start + 100ms));
    // After the take at 100 ms the next one is due at 200 ms, so 150 ms is too early.
    EXPECT_FALSE(budget.take(start + 150ms));
    // A calm second refills it, but never beyond the burst.
    const auto later = start + 5s;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(budget.take(later)) << i;
    EXPECT_FALSE(budget.take(later));
}

}  // namespace
}  // namespace quorvel::host
