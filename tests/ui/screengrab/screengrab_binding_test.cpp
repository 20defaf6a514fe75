// The capture library's binding over a fake library of the test's own, which sits
// beside the test program where the binding looks first: the calls it makes and
// in what order, what it frees, its error texts and how it reads frames and
// window records.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "calloc_allocator.h"
#include "fake_ffmpeg.h"
#include "fake_screengrab.h"
#include "ffmpeg_check.h"
#include "screengrab_binding.h"
#include "task_await.h"

namespace quorvel {
namespace {

using testing::FakeScreengrab;

// Returns the text form of a thrown CaptureException, or a marker string when nothing is thrown.
// Any other exception propagates to the test.
std::string captureErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const CaptureException& error) {
        return error.textForm();
    }
    return "no CaptureException";
}

// The record starts zeroed, so shorter texts end at a NUL. A text as long as the field fills it
// with no NUL, and longer text is cut. The bounds are the same for every record.
WindowInfo windowRecord(int64_t hwnd, const std::string& title, const std::string& className) {
    WindowInfo record{};
    record.hwnd = hwnd;
    record.left = -1280;
    record.top = 10;
    record.right = 20;
    record.bottom = 300;
    std::memcpy(record.title, title.data(), std::min(title.size(), sizeof(record.title)));
    std::memcpy(record.className, className.data(),
                std::min(className.size(), sizeof(record.className)));
    return record;
}

class ScreengrabBindingTest : public ::testing::Test {
  protected:
    // The fake is reset before each test. The count of calloc blocks still held is taken after the
    // reset, so TearDown sees only what this test leaks.
    void SetUp() override {
        ASSERT_TRUE(fake.loaded()) << "the fake library is missing beside the test program";
        fake.reset();
        outstandingBefore = CallocAllocator::outstandingBlocks();
    }
    // Nothing the binding allocated for the library is left behind.
    void TearDown() override { EXPECT_EQ(CallocAllocator::outstandingBlocks(), outstandingBefore); }

    FakeScreengrab fake;
    std::int64_t outstandingBefore = 0;
};

TEST(WindowInfoDataTest, ReadsTheRecordAndHasItsTextForm) {
    const WindowInfoData window =
        WindowInfoData::fromNative(windowRecord(0x1A2B, "Notes — draft", "Editor"));
    // The handle prints in lowercase hex, and the bounds are left, top, right, bottom from
    // windowRecord.
    EXPECT_EQ(window.toString(),
              "WindowInfoData(hwnd: 0x1a2b, title: \"Notes — draft\", class: \"Editor\", "
              "bounds: (-1280, 10, 20, 300))");
}

TEST(WindowInfoDataTest, AFieldWithoutNulGivesAll256Bytes) {
    const WindowInfoData window =
        WindowInfoData::fromNative(windowRecord(1, std::string(256, 'T'), std::string(256, 'C')));
    EXPECT_EQ(window.title, std::string(256, 'T'));
    EXPECT_EQ(window.className, std::string(256, 'C'));
}

TEST(CaptureExceptionTest, TextFormNamesTheKindAndTheCodeWhenSet) {
    EXPECT_EQ(errorText(CaptureException("Capture failed: gone")),
              "CaptureException: Capture failed: gone");
    EXPECT_EQ(errorText(CaptureException("Failed to initialize capture: busy", 3)),
              "CaptureException: Failed to initialize capture: busy (code: 3)");
    EXPECT_FALSE(CaptureException("x").code().has_value());
}

// Each operation must fail before reaching the library. An empty log also shows that dispose on an
// uninitialised instance calls nothing.
TEST_F(ScreengrabBindingTest, EveryLibraryCallNeedsInitAndCallsNothingWithout) {
    Screengrab grab;
    const std::vector<std::function<void()>> operations{
        [&] { grab.enumWindows(); },
        [&] { grab.getWindowInfo(1); },
        [&] { grab.captureWindow(1); },
        [&] { grab.capture({1}); },
        [&] { grab.captureAsImage({}); },
        [&] { grab.startRecording({}, 0, 0, 2, 2, "/tmp/a.mp4"); },
        [&] { grab.startRecordingWindow("/tmp/a.mp4", 1); },
        [&] { grab.stopRecording(); },
    };
    for (const auto& operation : operations) {
        EXPECT_EQ(captureErrorOf(operation),
                  "CaptureException: Capture not initialized. Call init() first.");
    }
    grab.dispose();
    EXPECT_EQ(fake.calls(), "");
}

TEST_F(ScreengrabBindingTest, InitOncePerInstanceAndDisposeOnlyWhenInitialised) {
    Screengrab grab;
    grab.init();
    grab.init();
    grab.dispose();
    grab.dispose();
    grab.init();
    // The second init and the second dispose add nothing. Init after dispose calls the library
    // again.
    EXPECT_EQ(fake.calls(), "capture_init\ncapture_dispose\ncapture_init\n");
}

TEST_F(ScreengrabBindingTest, AWrapperForOneUseIsDisposedAfterItAlsoWhenTheUseRaises) {
    EXPECT_EQ(withScreengrab([](Screengrab& grab) { return grab.enumWindows().size(); }), 0u);
    // The thrown error must still propagate after the wrapper disposes.
    EXPECT_THROW(withScreengrab([](Screengrab& grab) -> int {
                     grab.enumWindows();
                     throw std::runtime_error("the use failed");
                 }),
                 std::runtime_error);
    const std::string oneUse = "capture_init\ncapture_enum_windows\ncapture_dispose\n";
    EXPECT_EQ(fake.calls(), oneUse + oneUse);
}

// The message takes the library's error text, or "Unknown error" when it has none, and the status
// 3 becomes the code.
TEST_F(ScreengrabBindingTest, AFailedInitCarriesTheStatusAndLeavesTheInstanceUninitialised) {
    fake.setInitResult(3);
    fake.setError("display busy");
    Screengrab grab;
    EXPECT_EQ(captureErrorOf([&] { grab.init(); }),
              "CaptureException: Failed to initialize capture: display busy (code: 3)");
    EXPECT_FALSE(grab.isInitialized());
    fake.setError(nullptr);
    EXPECT_EQ(captureErrorOf([&] { grab.init(); }),
              "CaptureException: Failed to initialize capture: Unknown error (code: 3)");
    // With no error text, getError answers an empty string.
    EXPECT_EQ(grab.getError(), "");
}

TEST_F(ScreengrabBindingTest, CapturePassesTheHandlesInOrderAndCopiesTheRowsWithPadding) {
    fake.setFrame(FakeScreengrab::kPixels, 3, 2, 16);
    Screengrab grab;
    grab.init();
    // Handles pass as full 64-bit values: 0x7FFFFFFF0200 appears as 140737488290304 in the log.
    const CaptureResult result = grab.capture({0x100, 0x7FFFFFFF0200, 0x300});
    EXPECT_EQ(fake.calls(),
              "capture_init\ncapture_frame_ex([256,140737488290304,768] count 3, 0)\n");
    // Stride times height: 16 · 2 = 32 bytes. Each row uses only 3 · 4 = 12 bytes, so byte 13 lies
    // in row 0's padding.
    ASSERT_EQ(result.byteCount(), 32u);
    EXPECT_EQ(result.width(), 3);
    EXPECT_EQ(result.height(), 2);
    EXPECT_EQ(result.stride(), 16);
    EXPECT_EQ(result.pixels()[13], 13) << "row padding is kept";
    EXPECT_EQ(result.pixels()[31], 31);

    const QImage image = result.toImage();
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    // BGRA bytes 16..19 of the second row's first pixel.
    EXPECT_EQ(image.pixel(0, 1), qRgba(18, 17, 16, 19));
    EXPECT_EQ(image.constBits(), result.pixels()) << "the image reads the one copy";
}

TEST_F(ScreengrabBindingTest, WithoutHandlesTheLibraryGetsAnEmptyListNeverNull) {
    fake.setFrame(FakeScreengrab::kPixels, 1, 1, 4);
    Screengrab grab;
    grab.init();
    grab.capture({});
    // "null count 0" rather than "no list": the binding passes a list with no handles instead of
    // omitting the list.
    EXPECT_EQ(fake.calls(), "capture_init\ncapture_frame_ex(null count 0, 0)\n");
}

TEST_F(ScreengrabBindingTest, FailedCapturesNameTheLibraryErrorAndFreeTheList) {
    struct Case {
        FakeScreengrab::FrameKind kind;
        const char* error;
        std::string screen;
        std::string window;
    };
    const std::vector<Case> cases{
        {FakeScreengrab::kNullFrame, "no server", "Capture failed: no server",
         "Window capture failed: no server"},
        {FakeScreengrab::kNullFrame, nullptr, "Capture failed: Unknown error",
         "Window capture failed: Unknown error"},
        {FakeScreengrab::kNullData, "ignored", "Capture returned null data",
         "Window capture returned null data"},
    };
    Screengrab grab;
    grab.init();
    for (const Case& c : cases) {
        fake.setFrame(c.kind, 2, 2, 8);
        fake.setError(c.error);
        EXPECT_EQ(captureErrorOf([&] { grab.capture({1, 2}); }), "CaptureException: " + c.screen);
        // Checked after every failed screen capture: the exclusion list is freed even when the
        // capture throws.
        EXPECT_EQ(CallocAllocator::outstandingBlocks(), outstandingBefore);
        EXPECT_EQ(captureErrorOf([&] { grab.captureWindow(7); }), "CaptureException: " + c.window);
    }
    EXPECT_TRUE(grab.isInitialized()) << "a failed operation leaves the instance initialised";
}

TEST_F(ScreengrabBindingTest, FramesWhoseFieldsWouldReadOutsideTheBufferAreRejected) {
    struct Case {
        int width, height, stride;
        bool valid;
        std::size_t bytes;
    };
    // A stride below width · 4, as 15 for 4 pixels, or any negative field, is rejected. A zero
    // width or height is accepted with 0 bytes and gives a null image. 2×2 with stride 12 keeps
    // the padding: 24 bytes.
    const std::vector<Case> cases{
        {-1, 2, 8, false, 0}, {2, -1, 8, false, 0}, {2, 2, -8, false, 0},
        {4, 2, 15, false, 0}, {0, 0, 0, true, 0},   {5, 0, 20, true, 0},
        {0, 3, 0, true, 0},   {2, 2, 8, true, 16},  {2, 2, 12, true, 24},
    };
    Screengrab grab;
    grab.init();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " stride " +
                     std::to_string(c.stride));
        fake.setFrame(FakeScreengrab::kPixels, c.width, c.height, c.stride);
        if (!c.valid) {
            EXPECT_EQ(captureErrorOf([&] { grab.capture({}); }),
                      "CaptureException: Capture returned an invalid frame (width: " +
                          std::to_string(c.width) + ", height: " + std::to_string(c.height) +
                          ", stride: " + std::to_string(c.stride) + ")");
            continue;
        }
        const CaptureResult result = grab.capture({});
        EXPECT_EQ(result.byteCount(), c.bytes);
        EXPECT_EQ(result.toImage().isNull(), c.bytes == 0);
    }
}

// The overlays read the window list on the thread pool, two at once when picking
// starts: the library is opened and its exports looked up once, under a lock. Run
// first in a process (--gtest_filter) under ThreadSanitizer to see the first use.
TEST_F(ScreengrabBindingTest, TwoThreadsMayMakeTheFirstUseTogether) {
    fake.setWindows({windowRecord(30, "front", "A")});
    std::atomic<int> waiting{2};
    std::vector<std::size_t> found(2);
    // Each thread counts itself in, then spins until both have arrived, so their first uses start
    // as close together as possible.
    const auto read = [&](std::size_t slot) {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        found[slot] = withScreengrab([](Screengrab& grab) { return grab.enumWindows(); }).size();
    };
    std::thread first(read, 0);
    std::thread second(read, 1);
    first.join();
    second.join();
    EXPECT_EQ(found, (std::vector<std::size_t>{1, 1}));
}

// Records keep the library's order, 30 before 10. An unknown handle gives an empty optional, not
// an error.
TEST_F(ScreengrabBindingTest, WindowListInTheLibrarysOrderAndSingleRecords) {
    fake.setWindows({windowRecord(30, "front", "A"), windowRecord(10, "back", "B")});
    Screengrab grab;
    grab.init();
    const auto windows = grab.enumWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].hwnd, 30);
    EXPECT_EQ(windows[1].title, "back");
    EXPECT_EQ(grab.getWindowInfo(10)->className, "B");
    EXPECT_FALSE(grab.getWindowInfo(99).has_value());

    // The failure flag makes enumeration return null, and the message then takes the library's
    // error text.
    fake.setWindows({}, true);
    fake.setError("enumeration stopped");
    EXPECT_EQ(captureErrorOf([&] { grab.enumWindows(); }),
              "CaptureException: Window enumeration failed: enumeration stopped");
}

// An uninitialised instance is enough. The worker does its own init and dispose, and the recorded
// thread hash must differ from the test thread's.
TEST_F(ScreengrabBindingTest, CaptureAsyncRunsOnAWorkerWithItsOwnInitAndDispose) {
    fake.setFrame(FakeScreengrab::kPixels, 2, 1, 8);
    Screengrab uninitialised;
    const CaptureResult result = testing::await(uninitialised.captureAsync({5, 6}));
    EXPECT_EQ(result.byteCount(), 8u);
    EXPECT_EQ(fake.calls(), "capture_init\ncapture_frame_ex([5,6] count 2, 0)\ncapture_dispose\n");
    EXPECT_NE(fake.captureThread(), std::hash<std::thread::id>()(std::this_thread::get_id()));
}

TEST_F(ScreengrabBindingTest, CaptureAsyncFailuresArriveAsCaptureExceptionsWithoutCode) {
    struct Case {
        int32_t initResult;
        FakeScreengrab::FrameKind kind;
        const char* error;
        std::string text;
        std::string calls;
    };
    const std::string captured = "capture_init\ncapture_frame_ex(null count 0, 0)\n";
    // A failed init ends at "Failed to initialize: " plus the error text, with nothing after it
    // when there is none, and never calls dispose. A failed capture still disposes.
    const std::vector<Case> cases{
        {2, FakeScreengrab::kPixels, nullptr, "Failed to initialize: ", "capture_init\n"},
        {2, FakeScreengrab::kPixels, "no X", "Failed to initialize: no X", "capture_init\n"},
        {0, FakeScreengrab::kNullFrame, "lost", "Capture failed: lost",
         captured + "capture_dispose\n"},
        {0, FakeScreengrab::kNullData, nullptr, "Capture returned null data",
         captured + "capture_dispose\n"},
    };
    for (const Case& c : cases) {
        fake.reset();
        fake.setInitResult(c.initResult);
        fake.setFrame(c.kind, 1, 1, 4);
        fake.setError(c.error);
        try {
            testing::await(Screengrab::captureAsync({}));
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const CaptureException& error) {
            EXPECT_EQ(error.message(), c.text);
            EXPECT_FALSE(error.code().has_value());
        }
        EXPECT_EQ(fake.calls(), c.calls);
    }
}

TEST_F(ScreengrabBindingTest, RecordingCallsPassTheirArgumentsInOrderAsUtf8) {
    Screengrab grab;
    grab.init();
    const std::string path = "/home/zoë/Vidéos/clip.mp4";
    // The expected log shows 0x1'0000'0005 arriving as 5: the recording export takes 32-bit
    // handles. A result of 1 answers true.
    EXPECT_TRUE(grab.startRecording({0x1'0000'0005, 6}, 10, 20, 640, 480, path));
    // A result of 2 makes every later recording call answer false.
    fake.setRecordingResult(2);
    EXPECT_FALSE(grab.startRecording({}, 0, 0, 2, 2, path));
    EXPECT_FALSE(grab.startRecordingWindow(path, 42));
    EXPECT_FALSE(grab.stopRecording());
    // The UTF-8 path must arrive byte for byte in each recording call.
    EXPECT_EQ(fake.calls(),
              "capture_init\n"
              "capture_start_recording(10, 20, 640, 480, " +
                  path +
                  ", [5,6], 2)\n"
                  "capture_start_recording(0, 0, 2, 2, " +
                  path +
                  ", [], 0)\n"
                  "capture_start_recording_window(42, " +
                  path +
                  ")\n"
                  "capture_stop_recording\n");
}

// The program search finds no ffmpeg while this lives.
class EmptyPath {
  public:
    // PATH names a new empty temporary folder, which is deleted when this object goes. The saved
    // value is put back on destruction.
    EmptyPath() : _saved(qgetenv("PATH")) { qputenv("PATH", _empty.path().toLocal8Bit()); }
    ~EmptyPath() { qputenv("PATH", _saved); }

  private:
    QTemporaryDir _empty;
    QByteArray _saved;
};

// The check fails before the binding reaches the library, so the log holds only init.
TEST_F(ScreengrabBindingTest, WithoutFfmpegRecordingStartsFailWithTheInstallationHint) {
    Screengrab grab;
    grab.init();
    const EmptyPath noFfmpeg;
    EXPECT_FALSE(testing::await(Screengrab::isFfmpegAvailable()));
    const std::string hint =
        "CaptureException: FFmpeg is not installed or not found in PATH.\n\nTo install FFmpeg:\n"
        "1. Download from https://ffmpeg.org/download.html\n"
        "2. Extract and add the bin folder to your PATH\n3. Restart Quorvel and try again";
    EXPECT_EQ(captureErrorOf([&] { grab.startRecording({}, 0, 0, 2, 2, "/tmp/x.mp4"); }), hint);
    EXPECT_EQ(captureErrorOf([&] { grab.startRecordingWindow("/tmp/x.mp4", 1); }), hint);
    EXPECT_EQ(fake.calls(), "capture_init\n") << "the library is not asked to record";
}

// Its start costs a good part of a second, which a recording's start cannot spare:
// a program that passed is run again only when another file stands in its place.
TEST_F(ScreengrabBindingTest, TheRecordingStartTrustsTheCheckOfTheSameProgram) {
    Screengrab grab;
    grab.init();
    testing::FakeFfmpeg ffmpeg;
    // 0 is presumably the exit status of the installed fake program. One check run is then reused
    // by both recording starts.
    ffmpeg.install(0);
    EXPECT_TRUE(testing::await(Screengrab::isFfmpegAvailable()));
    EXPECT_TRUE(grab.startRecording({}, 0, 0, 2, 2, "/tmp/x.mp4"));
    EXPECT_TRUE(grab.startRecordingWindow("/tmp/x.mp4", 1));
    EXPECT_EQ(ffmpeg.runs(), 1);

    // Installing a new file in its place makes the next start run the check again, and that run
    // fails.
    ffmpeg.install(1);
    EXPECT_NE(captureErrorOf([&] {
                  grab.startRecording({}, 0, 0, 2, 2, "/tmp/x.mp4");
              }).find("FFmpeg is not installed or not found in PATH."),
              std::string::npos);
    EXPECT_EQ(ffmpeg.runs(), 2);
    ffmpeg.remove();
    // With the program removed, the check answers false again.
    EXPECT_FALSE(testing::await(Screengrab::isFfmpegAvailable()));
}

// The application checks ahead, off its UI thread; the first recording finds the answer.
TEST_F(ScreengrabBindingTest, APreparedCheckAnswersTheFirstRecording) {
    Screengrab grab;
    grab.init();
    testing::FakeFfmpeg ffmpeg;
    ffmpeg.install(0);
    // Preparing runs the check once. The availability query and the recording start then use its
    // answer without running it again.
    EXPECT_TRUE(FfmpegCheck::prepare().result());
    EXPECT_TRUE(testing::await(Screengrab::isFfmpegAvailable()));
    EXPECT_TRUE(grab.startRecording({}, 0, 0, 2, 2, "/tmp/x.mp4"));
    EXPECT_EQ(ffmpeg.runs(), 1);
}

TEST_F(ScreengrabBindingTest, FfmpegOnThePathIsAvailable) {
    // Skips unless a real ffmpeg can be found on PATH.
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "no ffmpeg here";
    EXPECT_TRUE(testing::await(Screengrab::isFfmpegAvailable()));
}

}  // namespace
}  // namespace quorvel
