// The recorder's own logic against a fake system under Wine: states and their
// error texts, the monitor a region picks, sizes, the frame copy, time stamps,
// the order of a stop and what a failed start leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <future>
#include <thread>

#include "../support/monitor_areas.h"
#include "fake_capture_system.h"
#include "recorder.h"

namespace framereel::testing {
namespace {

using ::testing::ElementsAre;

// The fixed duration every sample must carry; sample i must be stamped i times this value.
constexpr std::int64_t kFrameDuration = 333'333;

class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(recorder.init()); }

    bool startWindow(const char* path = "C:\\clip.mp4") {
        return recorder.startWindow(reinterpret_cast<std::intptr_t>(GetDesktopWindow()), path);
    }
    void deliver(FrameTexture& texture) {
        // Requires that a session was opened, since its listener is the only way into the
        // recorder's frame path.
        ASSERT_NE(system.state.listener, nullptr);
        FrameListener& listener = *system.state.listener;
        // Asks acceptsFrames first, as the capture path would, so frames after a stop never reach
        // frameArrived.
        if (listener.acceptsFrames()) listener.frameArrived(texture);
    }
    void deliver(FrameSize size) {
        FakeTexture texture(size);
        deliver(texture);
    }
    // The pixel the encoder gets at picture position (x, y) of the last sample: the
    // buffer is bottom-up, so picture row y is buffer row (height - 1 - y).
    std::uint32_t encodedPixel(std::uint32_t x, std::uint32_t y) const {
        const FrameSize size = system.state.sinkSize;
        const Sample& sample = system.state.samples.back();
        const std::uint8_t* pixel =
            &sample.bytes[(std::size_t{size.height - 1 - y} * size.width + x) * 4];
        return pixel[0] | pixel[1] << 8 | pixel[2] << 16 | std::uint32_t{pixel[3]} << 24;
    }

    FakeCaptureSystem system;
    // Declared after system, so system is built first and the recorder, which holds it, is
    // destroyed first.
    Recorder recorder{system};
};

// Each refused call sets its own text. The state is uninitialised at first, then idle, then
// recording, and dispose brings it back to uninitialised.
TEST(RecorderStateTest, StartsAndStopsOnlyInTheirStates) {
    FakeCaptureSystem system;
    Recorder recorder(system);
    EXPECT_STREQ(recorder.errorText(), "No error");

    EXPECT_FALSE(recorder.startRegion(0, 0, 100, 100, "C:\\a.mp4"));
    EXPECT_STREQ(recorder.errorText(), "WGC not initialized");
    EXPECT_FALSE(recorder.startWindow(reinterpret_cast<std::intptr_t>(GetDesktopWindow()), "a"));
    EXPECT_STREQ(recorder.errorText(), "WGC not initialized");
    EXPECT_FALSE(recorder.stop());
    EXPECT_STREQ(recorder.errorText(), "Not recording");

    ASSERT_TRUE(recorder.init());
    // A second init on an initialised recorder also succeeds.
    EXPECT_TRUE(recorder.init());
    // A success leaves the last failure's text.
    EXPECT_STREQ(recorder.errorText(), "Not recording");

    ASSERT_TRUE(recorder.startRegion(0, 0, 100, 100, "C:\\a.mp4"));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.startRegion(0, 0, 100, 100, "C:\\b.mp4"));
    EXPECT_STREQ(recorder.errorText(), "Already recording");
    EXPECT_FALSE(recorder.startWindow(reinterpret_cast<std::intptr_t>(GetDesktopWindow()), "b"));
    EXPECT_STREQ(recorder.errorText(), "Already recording");
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(system.state.openSinks, 1);

    EXPECT_TRUE(recorder.stop());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.stop());
    EXPECT_STREQ(recorder.errorText(), "Not recording");

    // Another recording after the first.
    EXPECT_TRUE(recorder.startRegion(0, 0, 100, 100, "C:\\c.mp4"));
    // Stops the running recording and closes its sink before returning to the uninitialised state.
    recorder.dispose();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(system.state.openSinks, 0);
    EXPECT_FALSE(recorder.startRegion(0, 0, 100, 100, "C:\\d.mp4"));
    EXPECT_STREQ(recorder.errorText(), "WGC not initialized");
}

TEST_F(RecorderTest, ARegionRecordsTheWholeMonitorUnderItsCentre) {
    const std::vector<RECT> areas = monitorAreas();
    // Wine 8 now and then reports the rig's two displays as one monitor.
    if (areas.size() != 2u)
        GTEST_SKIP() << "Wine sees " << areas.size() << " monitor(s), not the rig's two";
    const FrameSize left{1920, 1080};
    const FrameSize right{1024, 768};
    struct Case {
        std::int32_t x, y, width, height;
        FrameSize recorded;
    };
    // The recorded size is that of the monitor nearest the region's centre; the region's own size
    // is not used.
    const Case cases[] = {
        {1800, 100, 400, 300, right},  // centre (2000, 250) on the right display
        {1700, 100, 401, 301, left},   // centre (1900, 250) on the left one
        {10, 20, 101, 201, left},      // odd sizes: the region's size plays no part
        {5000, 5000, 10, 10, right},   // centre off every display: the nearest one
        {-900, 100, 400, 300, left},
        // x + width / 2 beyond 32 bits lies far right, not wrapped round to the left.
        {INT_MAX - 10, 0, INT_MAX, 100, right},
        {INT_MIN + 10, 0, -INT_MAX, 100, left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.x << "," << c.y << " " << c.width << "x" << c.height);
        ASSERT_TRUE(recorder.startRegion(c.x, c.y, c.width, c.height, "C:\\region.mp4"));
        // The sink and the frame pool both take the whole monitor's size.
        EXPECT_EQ(system.state.sinkSize, c.recorded);
        EXPECT_EQ(system.state.poolSize, c.recorded);
        ASSERT_TRUE(recorder.stop());
    }
}

TEST_F(RecorderTest, OddSourceSizesAreEncodedOneColumnAndRowSmaller) {
    // Each odd side loses one, so 301x201 is encoded as 300x200, and the copy drops the last
    // column and row.
    system.windowSize = {301, 201};
    ASSERT_TRUE(startWindow());
    // The pool keeps the source's size; the encoder gets even numbers.
    EXPECT_EQ(system.state.poolSize, (FrameSize{301, 201}));
    EXPECT_EQ(system.state.sinkSize, (FrameSize{300, 200}));

    deliver(FrameSize{301, 201});
    ASSERT_EQ(system.state.samples.size(), 1u);
    // 300 * 200 * 4 bytes: the texture's padded rows are packed tight in the sample.
    EXPECT_EQ(system.state.samples[0].bytes.size(), 300u * 200u * 4u);
    for (const auto& [x, y] :
         {std::pair{0u, 0u}, {299u, 0u}, {0u, 199u}, {299u, 199u}, {150u, 73u}}) {
        EXPECT_EQ(encodedPixel(x, y), FakeTexture::expected(x, y)) << x << "," << y;
    }
    EXPECT_TRUE(recorder.stop());
}

TEST_F(RecorderTest, WindowsTooSmallToEncodeAreRefused) {
    // In each size at least one side is below 2, so it would be 0 once cut to an even number.
    for (const FrameSize size : {FrameSize{0, 0}, FrameSize{1, 400}, FrameSize{640, 1}}) {
        system.windowSize = size;
        EXPECT_FALSE(startWindow());
        EXPECT_STREQ(recorder.errorText(), "Window has invalid size");
        EXPECT_FALSE(recorder.isRecording());
        // Nothing is created when the size is refused, not even the item whose size was read.
        EXPECT_EQ(system.state.openItems, 0);
        EXPECT_EQ(system.state.openSinks, 0);
    }
}

TEST_F(RecorderTest, WindowStartChecksHandleAndPathFirst) {
    // The handle is checked before the path: a good path with handle 0, or with a value that names
    // no window, still gives the handle error.
    EXPECT_FALSE(recorder.startWindow(0, "C:\\a.mp4"));
    EXPECT_STREQ(recorder.errorText(), "Invalid window handle");
    EXPECT_FALSE(recorder.startWindow(0x7FFF0000, "C:\\a.mp4"));
    EXPECT_STREQ(recorder.errorText(), "Invalid window handle");
    EXPECT_FALSE(startWindow(nullptr));
    EXPECT_STREQ(recorder.errorText(), "Invalid output path");
    EXPECT_FALSE(startWindow(""));
    EXPECT_STREQ(recorder.errorText(), "Invalid output path");
    // Malformed UTF-8 is no path at all rather than a different one.
    EXPECT_FALSE(startWindow("C:\\clip\xC3.mp4"));
    EXPECT_STREQ(recorder.errorText(), "Invalid output path");
    // These checks run before any capture item is created.
    EXPECT_EQ(system.state.openItems, 0);
}

TEST_F(RecorderTest, PathsReachTheSinkAsWideText) {
    ASSERT_TRUE(
        startWindow("C:\\Users\\Zo\xC3\xAB\\\xE5\xBD\x95\xE7\x94\xBB \xF0\x9F\x8E\xAC.mp4"));
    // The four-byte UTF-8 sequence becomes a surrogate pair in the 16-bit wide string.
    EXPECT_EQ(system.state.sinkPath, L"C:\\Users\\Zo\u00EB\\\u5F55\u753B \U0001F3AC.mp4");
    EXPECT_TRUE(recorder.stop());
}

TEST_F(RecorderTest, FramesAreStampedByCountAndFlippedBottomUp) {
    system.windowSize = {64, 48};
    ASSERT_TRUE(startWindow());
    deliver(FrameSize{64, 48});
    system.state.failingSamples = 1;
    // Neither the failed write nor the unmappable frame counts, so the three kept samples are
    // stamped 0, 1 and 2 frame durations.
    deliver(FrameSize{64, 48});  // dropped: the clock does not move
    FakeTexture unreadable(FrameSize{64, 48});
    unreadable.mapFailure = E_OUTOFMEMORY;
    deliver(unreadable);
    deliver(FrameSize{64, 48});
    deliver(FrameSize{64, 48});

    ASSERT_EQ(system.state.samples.size(), 3u);
    EXPECT_EQ(recorder.framesWritten(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(system.state.samples[i].time, static_cast<std::int64_t>(i) * kFrameDuration);
        EXPECT_EQ(system.state.samples[i].duration, kFrameDuration);
    }
    // Buffer row 0 holds the picture's last row.
    const std::uint8_t* first = system.state.samples.back().bytes.data();
    // B is x and G is y, so 0 and 47 mean buffer row 0 holds picture row 47 of 48.
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 47);
    EXPECT_EQ(encodedPixel(63, 0), FakeTexture::expected(63, 0));
    EXPECT_TRUE(recorder.stop());
}

TEST_F(RecorderTest, AResizedSourceKeepsTheEncodedSizeAndCopiesTheOverlap) {
    system.windowSize = {300, 200};
    ASSERT_TRUE(startWindow());

    // Only the 120x80 overlap is copied; the rest of the 300x200 picture is zero.
    deliver(FrameSize{120, 80});  // smaller: the rest is black
    EXPECT_EQ(system.state.samples.back().bytes.size(), 300u * 200u * 4u);
    EXPECT_EQ(encodedPixel(119, 79), FakeTexture::expected(119, 79));
    EXPECT_EQ(encodedPixel(120, 0), 0u);
    EXPECT_EQ(encodedPixel(0, 80), 0u);
    EXPECT_EQ(encodedPixel(299, 199), 0u);

    // A larger frame gives its top-left 300x200, so the encoder's size never changes
    // mid-recording.
    deliver(FrameSize{700, 500});  // larger: its top-left part
    EXPECT_EQ(system.state.samples.back().bytes.size(), 300u * 200u * 4u);
    EXPECT_EQ(encodedPixel(299, 199), FakeTexture::expected(299, 199));
    EXPECT_EQ(encodedPixel(0, 0), FakeTexture::expected(0, 0));

    EXPECT_EQ(system.state.sinkSize, (FrameSize{300, 200}));
    EXPECT_EQ(recorder.framesWritten(), 2u);
    EXPECT_TRUE(recorder.stop());
}

TEST_F(RecorderTest, AnImmediateStopFinishesAnEmptyRecording) {
    ASSERT_TRUE(startWindow());
    EXPECT_TRUE(recorder.stop());
    EXPECT_EQ(recorder.framesWritten(), 0u);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_STREQ(recorder.errorText(), "No error");
    // The session closes before the file is finalised, and the sink is released before the item.
    EXPECT_THAT(system.state.journal.entries(),
                ElementsAre("capture started", "session closed", "finalize", "sink released",
                            "item released"));
}

TEST_F(RecorderTest, AFailedFinalisationIsReportedWhileTheStopCompletes) {
    system.state.finalizeResult = static_cast<HRESULT>(0xC00D4A44);
    ASSERT_TRUE(startWindow());
    // The stop still succeeds and closes everything; the finalise code goes into the text as eight
    // upper-case hex digits.
    EXPECT_TRUE(recorder.stop());
    EXPECT_STREQ(recorder.errorText(), "Failed to finalize video (HRESULT: 0xC00D4A44)");
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(system.state.openSinks, 0);
    EXPECT_EQ(system.state.openSessions, 0);
    EXPECT_EQ(system.state.openItems, 0);
}

TEST_F(RecorderTest, FramesAfterTheStopAreRefused) {
    ASSERT_TRUE(startWindow());
    FrameListener& listener = *system.state.listener;
    EXPECT_TRUE(listener.acceptsFrames());
    ASSERT_TRUE(recorder.stop());
    // Once stopped, the listener refuses frames, though the test still holds its pointer.
    EXPECT_FALSE(listener.acceptsFrames());
}

// The stop must not finalise the file while the worker thread is in the middle of
// writing a frame.
TEST_F(RecorderTest, TheStopWaitsForAFrameBeingWritten) {
    system.windowSize = {64, 48};
    ASSERT_TRUE(startWindow());
    std::promise<void> inWrite;
    std::promise<void> release;
    FakeTexture texture(FrameSize{64, 48});
    // Holds the worker inside map, mid-frame, until release is set, after signalling that it got
    // there.
    texture.onMap = [&] {
        inWrite.set_value();
        release.get_future().wait();
    };
    std::thread worker([&] { deliver(texture); });
    inWrite.get_future().wait();
    auto stopped = std::async(std::launch::async, [&] { return recorder.stop(); });
    // Still pending after 300 ms shows the stop is blocked on the frame being written.
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    release.set_value();
    worker.join();
    EXPECT_TRUE(stopped.get());
    // The session closes while the frame is held, but finalize comes only after "sample 0".
    EXPECT_THAT(system.state.journal.entries(),
                ElementsAre("capture started", "session closed", "sample 0", "finalize",
                            "sink released", "item released"));
}

TEST_F(RecorderTest, DisposeStopsARunningRecordingFirst) {
    ASSERT_TRUE(startWindow());
    deliver(FrameSize{640, 480});
    recorder.dispose();
    EXPECT_FALSE(recorder.isRecording());
    // dispose runs the full stop first, and the devices are released last.
    EXPECT_THAT(system.state.journal.entries(),
                ElementsAre("capture started", "sample 0", "session closed", "finalize",
                            "sink released", "item released", "devices released"));
}

TEST_F(RecorderTest, AFailedStartLeavesNothingOpen) {
    struct Case {
        const char* name;
        // A pointer to a FakeState member, so one loop can arm a different failure in each case.
        HRESULT FakeState::*failure;
        HRESULT code;
        const char* text;
    };
    // The sink failure keeps its own message with the code in brackets, while session and start
    // failures use the "WGC error:" form.
    const Case cases[] = {
        {"sink", &FakeState::sinkFailure, static_cast<HRESULT>(0x80070005),
         "Failed to create sink writer (HRESULT: 0x80070005)"},
        {"session", &FakeState::sessionFailure, static_cast<HRESULT>(0x80004002),
         "WGC error: 0x80004002"},
        {"start", &FakeState::startFailure, static_cast<HRESULT>(0x887A0005),
         "WGC error: 0x887A0005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.state.*c.failure = c.code;
        EXPECT_FALSE(startWindow());
        EXPECT_STREQ(recorder.errorText(), c.text);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(system.state.openItems, 0);
        EXPECT_EQ(system.state.openSinks, 0);
        EXPECT_EQ(system.state.openSessions, 0);
        // Reset after each case so the next case fails only at its own step.
        system.state.*c.failure = S_OK;
    }
    // The file of a failed start is discarded, not left half written.
    EXPECT_THAT(system.state.journal.entries(), ::testing::Contains("sink discarded"));
    // Nothing stands in the way of the next start.
    EXPECT_TRUE(startWindow());
    EXPECT_TRUE(recorder.stop());
}

// LastError keeps at most 511 bytes of text. Even when a code is added, a too-long text is cut to
// 511 bytes and the code does not appear.
TEST(LastErrorTest, KeepsAtMost511Bytes) {
    LastError error;
    const std::string longText(600, 'x');
    error.set(longText.c_str());
    EXPECT_EQ(std::string(error.text()), std::string(511, 'x'));
    error.setWithCode(longText.c_str(), E_FAIL);
    EXPECT_EQ(std::string(error.text()), std::string(511, 'x'));
    error.setWithCode("Failed to begin writing", static_cast<HRESULT>(0x8007000E));
    EXPECT_STREQ(error.text(), "Failed to begin writing (HRESULT: 0x8007000E)");
}

}  // namespace
}  // namespace framereel::testing
