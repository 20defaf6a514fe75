/*
 * Checks that a ScopeExit runs its callable exactly once when its scope ends, by return or by
 * exception.
 */
#include "base/scope_exit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel {
namespace {

int leaveBy(bool raising, int& runs) {
    const ScopeExit countRun([&runs] { ++runs; });
    if (raising) throw std::runtime_error("left by an exception");
    // runs is read before the guard fires, so this returns the count from before this call.
    return runs;
}

TEST(ScopeExitTest, RunsOnceAfterTheScopeOnEveryWayOut) {
    int runs = 0;
    EXPECT_EQ(leaveBy(false, runs), 0) << "not before the scope ends";
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(leaveBy(true, runs), std::runtime_error);
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace quorvel
