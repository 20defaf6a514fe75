#include "windows/drawing/repaint_scheduler.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "overlay_rig.h"

namespace quorvel {
namespace {

using testing::processEventsUntil;

class RepaintSchedulerTest : public ::testing::Test {
  protected:
    void requestAt(std::int64_t ms) {
        now = ms;
        scheduler.request();
    }
    // Lets the booked rebuild come, which it does without any further request.
    bool bookedRebuildRuns(int expectedRebuilds) {
        return processEventsUntil([&] { return rebuilds == expectedRebuilds; }, 200);
    }

    std::int64_t now = 0;
    int rebuilds = 0;
    // Whether each rebuild finds something to paint.
    bool asksForPaint = false;
    RepaintScheduler scheduler{[this] {
                                   ++rebuilds;
                                   return asksForPaint;
                               },
                               [this] { return now; }};
};

TEST_F(RepaintSchedulerTest, BurstRebuildsOnceNowAndOnceWhenTheIntervalIsOver) {
    requestAt(1000);
    EXPECT_EQ(rebuilds, 1);
    requestAt(1005);
    requestAt(1010);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(scheduler.pending());

    // The last request of the burst: nothing else will cause a frame.
    EXPECT_TRUE(bookedRebuildRuns(2));
    EXPECT_FALSE(scheduler.pending());
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(RepaintSchedulerTest, FirstRequestAndRequestsAfterFifteenMsRebuildAtOnce) {
    requestAt(1000);
    requestAt(1015);  // 15 ms is not more than 15
    EXPECT_EQ(rebuilds, 1);
    requestAt(1016);
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(RepaintSchedulerTest, ABookedRebuildHoldsOffTheNextOneAsAnImmediateOneDoes) {
    requestAt(1000);
    requestAt(1005);
    now = 1016;
    ASSERT_TRUE(bookedRebuildRuns(2));
    // More than 15 ms after the immediate rebuild, but 2 after the booked one.
    requestAt(1018);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_TRUE(scheduler.pending());
    now = 1032;
    ASSERT_TRUE(bookedRebuildRuns(3));
    requestAt(1048);
    EXPECT_EQ(rebuilds, 4);
}

TEST_F(RepaintSchedulerTest, AnImmediateRebuildCarriesTheBookedOneThatHadNotRunYet) {
    requestAt(1000);
    requestAt(1005);
    ASSERT_TRUE(scheduler.pending());
    // Input handled before the booked rebuild's timer, after its moment.
    requestAt(1017);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_FALSE(scheduler.pending());
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(rebuilds, 2);
}

// Input the event loop hands over after a rebuild but before its paint (as after
// a stall, when the booked rebuild and the moves come in one pass) is painted in
// that frame, not one interval later; input after the paint waits as before.
TEST_F(RepaintSchedulerTest, InputBeforeTheFramePaintsJoinsItAndInputAfterWaitsForTheNext) {
    asksForPaint = true;
    requestAt(1000);
    requestAt(1001);
    requestAt(1002);
    EXPECT_EQ(rebuilds, 3);
    EXPECT_FALSE(scheduler.pending());

    scheduler.painting();
    requestAt(1005);
    EXPECT_EQ(rebuilds, 3);
    EXPECT_TRUE(scheduler.pending());
    now = 1016;
    ASSERT_TRUE(bookedRebuildRuns(4));
    // The booked frame takes input until it paints, and still holds off the next.
    requestAt(1017);
    EXPECT_EQ(rebuilds, 5);
    scheduler.painting();
    requestAt(1020);
    EXPECT_EQ(rebuilds, 5);
    EXPECT_TRUE(scheduler.pending());
}

TEST_F(RepaintSchedulerTest, RequestsUnderHoldsRebuildOnceWhenTheLastHoldEnds) {
    now = 1000;
    {
        const RepaintScheduler::Hold outer(scheduler);
        {
            const RepaintScheduler::Hold inner(scheduler);
            scheduler.request();
            scheduler.request();
        }
        scheduler.request();
        EXPECT_EQ(rebuilds, 0);
    }
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(scheduler.pending());

    // A hold without requests asks for nothing, and one within the interval books
    // the frame as a request would.
    now = 1100;
    { const RepaintScheduler::Hold idle(scheduler); }
    EXPECT_EQ(rebuilds, 1);
    requestAt(1200);
    now = 1205;
    {
        const RepaintScheduler::Hold held(scheduler);
        scheduler.request();
    }
    EXPECT_EQ(rebuilds, 2);
    EXPECT_TRUE(bookedRebuildRuns(3));
}

}  // namespace
}  // namespace quorvel
