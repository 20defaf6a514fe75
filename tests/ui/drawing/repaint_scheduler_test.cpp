#include "windows/drawing/repaint_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdint>

#include "overlay_rig.h"
#include "windows/drawing/frame_callbacks.h"

namespace quorvel {
namespace {

using testing::processEventsUntil;

class RepaintSchedulerTest : public ::testing::Test {
  protected:
    void requestAt(std::int64_t ms) {
        now = ms;
        scheduler.request();
    }
    // A frame that something else caused, and the steps queued after it.
    void frame() {
        frames.frameDone();
        QCoreApplication::processEvents();
    }

    std::int64_t now = 0;
    int rebuilds = 0;
    FrameCallbacks frames;
    RepaintScheduler scheduler{[this] { ++rebuilds; }, frames, [this] { return now; }};
};

TEST_F(RepaintSchedulerTest, BurstRebuildsOnceNowAndOnceAfterTheNextFrame) {
    requestAt(1000);
    EXPECT_EQ(rebuilds, 1);
    requestAt(1005);
    requestAt(1010);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(scheduler.pending());

    frame();
    EXPECT_EQ(rebuilds, 2);
    EXPECT_FALSE(scheduler.pending());
    frame();
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(RepaintSchedulerTest, FirstRequestAndRequestsAfterFifteenMsRebuildAtOnce) {
    requestAt(1000);
    requestAt(1015);  // 15 ms is not more than 15
    EXPECT_EQ(rebuilds, 1);
    requestAt(1016);
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(RepaintSchedulerTest, BookedRebuildAsksForItsOwnFrame) {
    // The last request of a burst: nothing else will cause a frame.
    requestAt(100);
    requestAt(101);
    EXPECT_EQ(rebuilds, 1);
    processEventsUntil([this] { return rebuilds == 2; }, 200);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_FALSE(scheduler.pending());
    // A frame that comes later finds nothing left to do.
    frame();
    EXPECT_EQ(rebuilds, 2);
}

}  // namespace
}  // namespace quorvel
