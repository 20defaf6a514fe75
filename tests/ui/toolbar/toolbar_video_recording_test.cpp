// The toolbar's recording over the fake capture library and a stand-in ffmpeg: the
// FFmpeg check and its dialog, the output path, the region or window chosen, the
// start, the stop and every way out of the mode.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <limits>
#include <string>
#include <vector>

#include "fake_ffmpeg.h"
#include "scoped_env.h"
#include "services/display_info.h"
#include "services/host_map.h"
#include "toolbar_capture_fixture.h"
#include "windows/toolbar/capture_output.h"
#include "windows/toolbar/ffmpeg_required_dialog.h"
#include "windows/toolbar/toolbar_utils.h"
#include "windows/toolbar/toolbar_video_recording.h"

namespace quorvel::testing {
namespace {

// Receives what the desktop services would hand to the browser.
class BrowserStandIn : public QObject {
    Q_OBJECT

  public:
    // Registers this object as the https URL handler for its lifetime, so
    // QDesktopServices::openUrl calls open instead of starting a browser. The destructor
    // unregisters it, so later tests get the default handling back.
    BrowserStandIn() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler("https"); }

    // Every URL handed over, in the order received.
    std::vector<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// findChildren searches recursively, so labels nested in layouts or sub-widgets are included, in
// the order Qt returns them.
QStringList labelsOf(const QWidget& dialog) {
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.push_back(label->text());
    return texts;
}

// Returns the first push button whose text matches exactly, or nullptr, so callers can ASSERT_NE
// before clicking.
QPushButton* buttonOf(const QWidget& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

class FfmpegRequiredTest : public ToolbarTest {
  protected:
    void SetUp() override {
        announceWindows();
        makeToolbar();
    }

    // Presses the recording key and waits for the dialog.
    FfmpegRequiredDialog* pressForDialog() {
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void. Callers get nullptr if the dialog never became visible.
        toolbar->handleScreenshotMode(ScreenshotMode::videoRecording);
        EXPECT_TRUE(processEventsUntil([this] {
            return toolbar->recordingFlow().ffmpegRequiredDialog() &&
                   toolbar->recordingFlow().ffmpegRequiredDialog()->isVisible();
        }));
        return toolbar->recordingFlow().ffmpegRequiredDialog();
    }

    FakeFfmpeg ffmpeg;
};

TEST_F(FfmpegRequiredTest, MissingOrFailingFfmpegShowsTheDialogOnEveryPressAfterOneCheck) {
    // Each pass rebuilds the toolbar, so the new instance makes its own ffmpeg check. The first
    // pass leaves ffmpeg absent, and the second installs one whose run fails.
    for (const bool installedButFailing : {false, true}) {
        SCOPED_TRACE(installedButFailing ? "failing" : "missing");
        toolbar = nullptr;
        makeToolbar();
        if (installedButFailing) ffmpeg.install(1);
        // The tool before the press, with cursor standing in when none is set, so the test can
        // show that the dialog changes no tool.
        const Tools toolBefore = state.currentTool().value_or(Tools::cursor);

        FfmpegRequiredDialog* dialog = pressForDialog();
        ASSERT_NE(dialog, nullptr);
        // The flow keeps the result of its one check, false in both passes.
        EXPECT_EQ(toolbar->recordingFlow().ffmpegAvailable(), false);
        EXPECT_EQ(dialog->windowTitle(), "FFmpeg Required");
        // A window of its own above everything, modal for the toolbar's window only.
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        const QStringList lines = labelsOf(*dialog);
        EXPECT_EQ(lines.front(), "Video recording requires FFmpeg to be installed on Linux.");
        EXPECT_TRUE(lines.contains("Debian, Ubuntu: sudo apt install ffmpeg"))
            << lines.join("|").toStdString();
        ASSERT_NE(buttonOf(*dialog, "OK"), nullptr);
        ASSERT_NE(buttonOf(*dialog, "Download FFmpeg"), nullptr);
        // Nothing of a capture mode.
        EXPECT_FALSE(state.videoRecordingToolMode());
        EXPECT_EQ(state.currentTool().value_or(Tools::cursor), toolBefore);

        // OK closes the dialog, and the flow then drops its pointer to it.
        buttonOf(*dialog, "OK")->click();
        EXPECT_TRUE(processEventsUntil(
            [this] { return !toolbar->recordingFlow().ffmpegRequiredDialog(); }));

        // Installing FFmpeg now takes effect only after a restart, as the dialog says.
        ffmpeg.install(0);
        // The run count is taken before the second press. It is unchanged afterwards, which proves
        // the stored result was reused even though a working ffmpeg is now installed.
        const int runs = ffmpeg.runs();
        ASSERT_NE(pressForDialog(), nullptr);
        EXPECT_EQ(ffmpeg.runs(), runs) << "no second check";
        // A press while it shows keeps the one dialog.
        FfmpegRequiredDialog* shown = toolbar->recordingFlow().ffmpegRequiredDialog();
        EXPECT_EQ(pressForDialog(), shown);
        // ffmpeg is made absent again before the next pass, which installs its own.
        ffmpeg.remove();
    }
}

TEST_F(FfmpegRequiredTest, DownloadClosesTheDialogAndOpensTheDownloadPage) {
    // With this handler alive, the download button's URL lands in browser.opened instead of a real
    // browser.
    BrowserStandIn browser;
    FfmpegRequiredDialog* dialog = pressForDialog();
    ASSERT_NE(dialog, nullptr);
    buttonOf(*dialog, "Download FFmpeg")->click();
    EXPECT_TRUE(
        processEventsUntil([this] { return !toolbar->recordingFlow().ffmpegRequiredDialog(); }));
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened.front(), QUrl("https://ffmpeg.org/download.html"));
}

class RecordingFlowTest : public ToolbarCaptureTest {
  protected:
    // The handle an overlay reports for a picked window. The log shows it in hex, and the
    // recorder's call shows it in decimal as 16962.
    static constexpr std::int64_t kPickedWindow = 0x4242;

    // Starts with a working ffmpeg and the draw tool selected, so every test can check that the
    // draw tool comes back when the mode ends.
    void SetUp() override {
        ToolbarCaptureTest::SetUp();
        ffmpeg.install(0);
        toolbar->toggleTool(Tools::draw);
    }

    // The recording key, up to the choice of a region or a window.
    std::string startSelection() {
        // Returns the text captured while the key is pressed and the selection mode appears.
        return output([&] {
            toolbar->handleScreenshotMode(ScreenshotMode::videoRecording);
            EXPECT_TRUE(processEventsUntil([&] { return state.videoRecordingToolMode(); }));
        });
    }
    // What an overlay reports when the user has chosen, up to the recorder's answer.
    std::string choose(const Rect& screen, std::optional<std::int64_t> hwnd = std::nullopt) {
        // Reports a chosen rectangle and optional window handle as an overlay would, then waits
        // until the start has succeeded or failed. The ASSERT inside the lambda only returns from
        // the lambda.
        return output([&] {
            ASSERT_TRUE(state.videoRecordingToolMode());
            state.captureModes.choose(screen, hwnd);
            EXPECT_TRUE(processEventsUntil([&] { return !toolbar->recordingFlow().isStarting(); }));
        });
    }
    // The key, and a stop it makes up to the recorder's answer.
    std::string press() {
        // The key's effect depends on the state: it stops a running recording or leaves the
        // choice. untilFinished waits for any stop to complete.
        return output([&] {
            toolbar->handleScreenshotMode(ScreenshotMode::videoRecording);
            untilFinished();
        });
    }
    std::string pressEscape() {
        return output([&] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(toolbar.get(), &escape);
            untilFinished();
        });
    }
    void untilFinished() {
        EXPECT_TRUE(processEventsUntil([&] { return !toolbar->recordingFlow().isFinishing(); }));
    }

    // No mode, no recording, the drawing tool back and the overlays following it.
    void expectIdleWithTheDrawTool() {
        EXPECT_FALSE(state.videoRecordingToolMode());
        EXPECT_FALSE(state.isRecording());
        EXPECT_FALSE(state.captureModes.recording());
        EXPECT_FALSE(state.selectionImage);
        EXPECT_EQ(state.currentTool(), Tools::draw);
        EXPECT_EQ(toolbar->selectedTool(), Tools::draw);
        EXPECT_FALSE(service.passthroughOverrideActive());
    }

    // The fake library as the fixture set it up.
    void resetFake() {
        // Puts the fake library back to the frame and fill the fixture uses, after a row has
        // changed its results.
        fake.reset();
        fake.setFrame(FakeScreengrab::kPixels, kVirtualWidth, 1080, kVirtualWidth * 4);
        fake.fill(kDesktop);
    }

    FakeFfmpeg ffmpeg;
};

// The check made for the key is FFmpeg's only run: the start waits for no second one.
TEST_F(RecordingFlowTest, TheFirstRecordingStartsWithoutCheckingFfmpegAgain) {
    // The only ffmpeg run is the one made when the key was pressed, and choose still starts the
    // recording.
    startSelection();
    const std::string started = choose(Rect{0, 0, 100, 100});
    ASSERT_TRUE(state.isRecording()) << started;
    EXPECT_EQ(ffmpeg.runs(), 1);
    // Stops the recording so the test ends idle.
    press();
}

TEST_F(RecordingFlowTest, RegionRecordsFromTheRoundedRectangleUntilTheKeyStopsIt) {
    startSelection();
    // While choosing, a desktop image is held for the overlays, the screenshot tool is current,
    // and the passthrough override lets the overlays take the mouse.
    EXPECT_TRUE(state.selectionImage);
    EXPECT_EQ(state.currentTool(), Tools::screenshot);
    EXPECT_TRUE(service.passthroughOverrideActive());
    EXPECT_EQ(passthroughOf(kOverlay1).back(), false) << "the overlays take the mouse";

    const std::string started = choose(Rect{10.5, 20.5, 110.4, 220.6});
    ASSERT_TRUE(state.isRecording()) << started;
    const std::string path = state.captureModes.recording()->path;
    // The file goes under HOME's Pictures/Quorvel with a timestamped .mp4 name. rfind(…, 0) == 0
    // is a prefix check showing that HOME is the fixture's scratch folder.
    EXPECT_TRUE(QRegularExpression(R"(/Pictures/Quorvel/quorvel_recording_[-0-9T.]+\.mp4$)")
                    .match(QString::fromStdString(path))
                    .hasMatch())
        << path;
    EXPECT_EQ(path.rfind(scratch.path().toStdString(), 0), 0u);
    // Half away from zero: x 11, y 21, and the size from the unrounded edges. The
    // toolbar and the drawing window stay out.
    const std::int64_t drawingWindow = service.getDrawingWindow()->hwnd;
    // Worked: 10.5 and 20.5 round to 11 and 21. The width is 110.4 − 10.5 = 99.9, which rounds to
    // 100, and the height is 220.6 − 20.5 = 200.1, which rounds to 200, rather than 110 − 11 = 99.
    // The excluded list [256, drawing window] is logged below as [0x100, …], the same handles in
    // hex.
    EXPECT_NE(fake.calls().find("capture_start_recording(11, 21, 100, 200, " + path + ", [256," +
                                std::to_string(drawingWindow) + "], 2)"),
              std::string::npos)
        << fake.calls();
    for (const std::string& line : std::vector<std::string>{
             "[ToolbarWindow] _startVideoRecordingWithRegion: screenRegion=Rect.fromLTRB(10.5, "
             "20.5, "
             "110.4, 220.6), windowHwnd=null\n",
             "[ToolbarWindow] Starting region recording, excluding windows: [0x100, " +
                 handleText(drawingWindow) + "]\n",
             "[ToolbarWindow] Video recording started: " + path + "\n"}) {
        EXPECT_NE(started.find(line), std::string::npos) << started;
    }
    // The screen region, which every overlay places with its own conversions.
    EXPECT_EQ(state.captureModes.recording()->region, (Rect{10.5, 20.5, 110.4, 220.6}));
    EXPECT_TRUE(state.captureModes.recording()->startTime.isValid());
    // Once recording starts, the choice mode ends, the desktop image is released and the draw tool
    // returns, while the recording keeps running.
    EXPECT_FALSE(state.videoRecordingToolMode());
    EXPECT_FALSE(state.selectionImage);
    EXPECT_EQ(state.currentTool(), Tools::draw);
    EXPECT_FALSE(service.passthroughOverrideActive());

    const std::string stopped = press();
    EXPECT_NE(stopped.find("[ToolbarWindow] Video recording saved: " + path + "\n"),
              std::string::npos)
        << stopped;
    expectIdleWithTheDrawTool();
    // Every wrapper was let go; the stop came from a fresh one.
    const std::string calls = fake.calls();
    EXPECT_NE(calls.find("capture_init\ncapture_stop_recording\ncapture_dispose\n"),
              std::string::npos)
        << calls;
}

TEST_F(RecordingFlowTest, AHomeFolderOutsideAsciiReachesTheRecorderAsUtf8) {
    // A HOME with a non-ASCII name, set through QFile::encodeName. The recording path, a
    // std::string, must still start with the UTF-8 form of that folder, both in the state and in
    // the recorder call.
    const QString unicodeHome = scratch.path() + "/Zoë 写真";
    const ScopedEnv homeForThisTest("HOME", QFile::encodeName(unicodeHome));
    startSelection();
    choose(Rect{100, 100, 420, 340});
    ASSERT_TRUE(state.isRecording());
    const std::string folder = (unicodeHome + "/Pictures/Quorvel/").toStdString();
    EXPECT_EQ(state.captureModes.recording()->path.rfind(folder, 0), 0u)
        << state.captureModes.recording()->path;
    EXPECT_NE(fake.calls().find(", " + folder + "quorvel_recording_"), std::string::npos)
        << fake.calls();
    // The output folder is created under the new HOME.
    EXPECT_TRUE(QFileInfo(unicodeHome + "/Pictures/Quorvel").isDir());
    press();
}

TEST_F(RecordingFlowTest, APickedWindowIsRecordedThroughItsHandleAndTheButtonStopsIt) {
    startSelection();
    const std::string started = choose(Rect{300, 200, 700, 500}, kPickedWindow);
    ASSERT_TRUE(state.isRecording()) << started;
    // The log prints the picked handle in hex. The recorder receives the same value in decimal,
    // with only the path and no region.
    EXPECT_NE(started.find("[ToolbarWindow] Starting window-specific recording for hwnd=0x4242\n"),
              std::string::npos)
        << started;
    EXPECT_NE(fake.calls().find("capture_start_recording_window(16962, " +
                                state.captureModes.recording()->path + ")"),
              std::string::npos)
        << fake.calls();

    // The stop button is found by its tooltip text, and tapping it stops the recording just as the
    // key does.
    EXPECT_EQ(entry("Stop Recording").tooltipText(), "Stop Recording");
    output([&] {
        tap("Stop Recording");
        untilFinished();
    });
    expectIdleWithTheDrawTool();
    EXPECT_NE(fake.calls().find("capture_stop_recording"), std::string::npos);
}

TEST_F(RecordingFlowTest, EscapeStopsARunningRecording) {
    startSelection();
    choose(Rect{100, 100, 420, 340});
    ASSERT_TRUE(state.isRecording());
    // Escape sent to the toolbar window stops the recording, and the file is saved as it is after
    // a key press.
    const std::string stopped = pressEscape();
    EXPECT_NE(stopped.find("[ToolbarWindow] Video recording saved: "), std::string::npos)
        << stopped;
    expectIdleWithTheDrawTool();
}

// The recorder ending by itself is noticed while the recording runs: the
// indicator stops, the recorder is asked to finish, and the user learns why it
// ended and whether what was recorded was kept.
TEST_F(RecordingFlowTest, ARecordingThatEndsByItselfSaysWhyAndWhetherItWasKept) {
    // kept is the recorder's result for the stop. With 1, the message is the saved path followed
    // by the reason. With 0, a failure message replaces it and nothing is logged as saved.
    const struct {
        const char* reason;
        int32_t kept;
        std::string shown;  // the path follows "Saved: "
        std::vector<std::string> logged;
    } table[] = {
        {"The recorded window 0x4242 closed",
         1,
         " (recording ended: The recorded window 0x4242 closed)",
         {"[ToolbarWindow] Recording ended by itself: The recorded window 0x4242 closed\n"}},
        {"The X display was lost",
         1,
         " (recording ended: The X display was lost)",
         {"[ToolbarWindow] Recording ended by itself: The X display was lost\n"}},
        {"ffmpeg: No space left on device",
         0,
         "Recording failed: ffmpeg: No space left on device",
         {"[ToolbarWindow] Recording failed: ffmpeg: No space left on device\n"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.reason);
        startSelection();
        choose(Rect{100, 100, 420, 340});
        ASSERT_TRUE(state.isRecording());
        const std::string path = state.captureModes.recording()->path;
        // These are set after the start, so only the end sees them. Setting the recording state to
        // −1 is the only trigger: no key is pressed.
        fake.setRecordingResult(row.kept);
        fake.setError(row.reason);
        fake.setRecordingState(-1);
        const std::string log = output([&] {
            // The wait covers both the recording flag and the finishing step, so the snack bar and
            // the log are complete when checked.
            EXPECT_TRUE(processEventsUntil(
                [&] { return !state.isRecording() && !toolbar->recordingFlow().isFinishing(); }));
        });
        const std::string shown = toolbar->snackBar().text().toStdString();
        if (row.kept) {
            EXPECT_EQ(shown, "Saved: " + path + row.shown);
            EXPECT_NE(log.find("[ToolbarWindow] Video recording saved: " + path + "\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("Recording failed"), std::string::npos) << log;
        } else {
            EXPECT_EQ(shown, row.shown);
            EXPECT_EQ(log.find("Video recording saved"), std::string::npos) << log;
        }
        for (const std::string& line : row.logged) {
            EXPECT_NE(log.find(line), std::string::npos) << log;
        }
        EXPECT_NE(fake.calls().find("capture_stop_recording"), std::string::npos);
        expectIdleWithTheDrawTool();
        // Restores the fake before the next row starts a new recording.
        resetFake();
    }
}

// FFmpeg slow to answer when the start looks for it again: the start waits off the
// UI thread, and the recording key pressed meanwhile stops the recording once it runs.
TEST_F(RecordingFlowTest, AStartThatWaitsForFfmpegLeavesTheUiThreadFree) {
    startSelection();
    const QString answer = scratch.filePath("answer");
    // ffmpeg is installed so that it answers only once the file at answer exists.
    ffmpeg.installAnsweringOnlyOnce(answer);
    const std::string log = output([&] {
        // Called without waiting, so the checks below run while the start is still pending.
        state.captureModes.choose(Rect{100, 100, 420, 340});
        // Back on the UI thread while FFmpeg has not answered yet.
        EXPECT_TRUE(toolbar->recordingFlow().isStarting());
        EXPECT_FALSE(state.isRecording());
        EXPECT_EQ(fake.calls().find("capture_start_recording"), std::string::npos);
        // The key pressed during the pending start offers no second choice. Both log lines below
        // show that the recording still starts and is then stopped and saved.
        toolbar->handleScreenshotMode(ScreenshotMode::videoRecording);
        EXPECT_FALSE(state.videoRecordingToolMode()) << "no second choice";

        // Creating the empty file lets ffmpeg answer, and the start completes.
        QFile(answer).open(QIODevice::WriteOnly);
        EXPECT_TRUE(processEventsUntil([&] {
            return !toolbar->recordingFlow().isStarting() &&
                   !toolbar->recordingFlow().isFinishing();
        }));
    });
    EXPECT_NE(log.find("[ToolbarWindow] Video recording started: "), std::string::npos) << log;
    EXPECT_NE(log.find("[ToolbarWindow] Video recording saved: "), std::string::npos) << log;
    expectIdleWithTheDrawTool();
}

TEST_F(RecordingFlowTest, AStartThatFailsEndsTheModeAndShowsWhy) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        // Each row breaks the start in one way. The snack bar text is compared as a prefix, so
        // anything after it is ignored.
        std::string shown;
    } table[] = {
        {"the recorder refuses",
         [&] {
             fake.setRecordingResult(0);
             fake.setError("ffmpeg exited with code 1: Permission denied");
         },
         "Recording failed: ffmpeg exited with code 1: Permission denied"},
        {"the recorder refuses without a word", [&] { fake.setRecordingResult(0); },
         "Recording failed: Unknown error"},
        {"the library cannot start", [&] { fake.setInitResult(3); },
         "Recording failed: CaptureException: Failed to initialize capture: "},
        {"ffmpeg went away", [&] { ffmpeg.remove(); },
         "Recording failed: CaptureException: FFmpeg is not installed or not found in PATH."},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        startSelection();
        // The breakage is arranged after startSelection, so the choice itself is reached with a
        // working library and ffmpeg.
        row.arrange();
        const std::string log = choose(Rect{100, 100, 420, 340});
        EXPECT_NE(log.find("[ToolbarWindow] Failed to start video recording: "), std::string::npos)
            << log;
        EXPECT_EQ(toolbar->snackBar().text().toStdString().rfind(row.shown, 0), 0u)
            << toolbar->snackBar().text().toStdString();
        expectIdleWithTheDrawTool();
        // The overlays follow the draw tool again: they take the mouse for drawing.
        EXPECT_EQ(passthroughOf(kOverlay1).back(), false);

        // resetFake undoes the row's library results, and install restores the ffmpeg the last row
        // removed.
        resetFake();
        ffmpeg.install(0);
    }
    // The next request works.
    startSelection();
    choose(Rect{100, 100, 420, 340});
    EXPECT_TRUE(state.isRecording());
    press();
}

TEST_F(RecordingFlowTest, AStopThatFailsStillEndsTheRecording) {
    for (const bool initFails : {false, true}) {
        SCOPED_TRACE(initFails ? "the library cannot start" : "the recorder says no");
        startSelection();
        choose(Rect{100, 100, 420, 340});
        ASSERT_TRUE(state.isRecording());
        // Set after the start, so only the stop meets a failing library or a refused stop.
        if (initFails) {
            fake.setInitResult(1);
        } else {
            fake.setRecordingResult(0);
        }
        const std::string log = press();
        EXPECT_NE(log.find("[ToolbarWindow] Failed to stop video recording"), std::string::npos)
            << log;
        // Nothing is reported as saved, yet the state returns to idle with the draw tool.
        EXPECT_EQ(log.find("Video recording saved"), std::string::npos) << log;
        expectIdleWithTheDrawTool();
        resetFake();
    }
}

TEST_F(RecordingFlowTest, EveryWayOutOfTheChoiceGivesTheToolBack) {
    startSelection();
    // The key pressed during the choice leaves the mode.
    press();  // the recording key again
    expectIdleWithTheDrawTool();

    startSelection();
    pressEscape();
    expectIdleWithTheDrawTool();

    startSelection();
    // The existing comment names the user action; cancel returns the draw tool just the same.
    state.captureModes.cancel();  // a right-click or a miss on an overlay
    expectIdleWithTheDrawTool();

    // Another tool while the desktop is still being taken: no choice is offered.
    press();
    toolbar->toggleTool(Tools::hightlight);
    processEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(state.videoRecordingToolMode());
    EXPECT_FALSE(state.selectionImage);
    EXPECT_EQ(state.currentTool(), Tools::hightlight);
    EXPECT_FALSE(service.passthroughOverrideActive());
    // Restores the draw tool that startSelection and expectIdleWithTheDrawTool expect.
    toolbar->toggleTool(Tools::draw);

    startSelection();
    // Switching tools during the choice ends the mode, keeps the new tool and starts no recording.
    toolbar->toggleTool(Tools::hightlight);
    EXPECT_FALSE(state.videoRecordingToolMode());
    EXPECT_EQ(state.currentTool(), Tools::hightlight);
    EXPECT_FALSE(service.passthroughOverrideActive());
    EXPECT_EQ(fake.calls().find("capture_start_recording"), std::string::npos);
}

TEST_F(RecordingFlowTest, AFailedCaptureForTheChoiceEntersNoMode) {
    // A null frame makes the desktop capture for the choice fail. press only waits for a stop, so
    // the snack bar text is waited for separately.
    fake.setFrame(FakeScreengrab::kNullFrame, 0, 0, 0);
    const std::string log = press();
    processEventsUntil([&] { return !toolbar->snackBar().text().isEmpty(); });
    EXPECT_EQ(toolbar->snackBar().text().toStdString().rfind("Screenshot failed: ", 0), 0u);
    expectIdleWithTheDrawTool();
}

// Second row worked: −10.5 rounds to −11 and −0.5 to −1. The width is 309.5 + 10.5 = 320 and the
// height is 239.5 + 0.5 = 240.
TEST(RecordingAreaTest, EdgesRoundHalfAwayFromZeroAndTheRecorderCanAddThem) {
    const struct {
        Rect region;
        RecordingArea area;
    } table[] = {
        {Rect{10.5, 20.5, 110.4, 220.6}, {11, 21, 100, 200}},
        {Rect{-10.5, -0.5, 309.5, 239.5}, {-11, -1, 320, 240}},
        {Rect{1920, 0, 2944, 768}, {1920, 0, 1024, 768}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(rectText(row.region));
        EXPECT_EQ(recordingAreaOf(row.region), row.area);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each rectangle must throw StateError. The first left edge fits a 32-bit int, but adding the
    // width of 1000 passes 2147483647. The second top edge is below −2147483648. The third right
    // edge is NaN.
    for (const Rect& unfit :
         {Rect{2147483000, 0, 2147484000, 100}, Rect{0, -3e9, 100, 100}, Rect{0, 0, nan, 100}}) {
        SCOPED_TRACE(rectText(unfit));
        EXPECT_THROW(recordingAreaOf(unfit), StateError);
    }
}

TEST(VideoOutputPathTest, FirstFolderThatCanBeMadeElseTheTemporaryFolderItself) {
    QTemporaryDir scratch;
    // HOME and TMPDIR both point into the scratch folder, so every fallback can be checked and
    // blocked.
    const ScopedEnv home("HOME", scratch.path().toLocal8Bit());
    const ScopedEnv temporary("TMPDIR", (scratch.path() + "/tmp").toLocal8Bit());
    // The timestamp has milliseconds, optionally followed by three more digits.
    const QRegularExpression name(
        R"(/quorvel_recording_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}(\d{3})?\.mp4$)");
    // A file where the folder would be.
    const auto block = [&](const QString& folder) {
        // Removes any folder at that path, makes its parent and leaves an empty file there, so
        // that path and anything under it cannot be made as a folder.
        QDir(scratch.filePath(folder)).removeRecursively();
        QDir().mkpath(QFileInfo(scratch.filePath(folder)).absolutePath());
        QFile file(scratch.filePath(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const auto folderOf = [&](const std::string& path) {
        EXPECT_TRUE(name.match(QString::fromStdString(path)).hasMatch()) << path;
        return QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    };

    // First choice: HOME/Pictures/Quorvel, created by the call itself.
    std::string path = generateVideoOutputPath();
    EXPECT_EQ(folderOf(path), scratch.filePath("Pictures/Quorvel").toStdString());
    EXPECT_TRUE(QFileInfo(scratch.filePath("Pictures/Quorvel")).isDir());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "the recorder writes the file";

    // A file at Pictures moves the output to Documents/Quorvel. Blocking that moves it to
    // TMPDIR/Quorvel, and blocking that leaves TMPDIR itself.
    block("Pictures");
    EXPECT_EQ(folderOf(generateVideoOutputPath()),
              scratch.filePath("Documents/Quorvel").toStdString());
    block("Documents/Quorvel");
    EXPECT_EQ(folderOf(generateVideoOutputPath()), scratch.filePath("tmp/Quorvel").toStdString());
    block("tmp/Quorvel");
    EXPECT_EQ(folderOf(generateVideoOutputPath()), scratch.filePath("tmp").toStdString());
}

// A home so deep that its Pictures folder can be made but no file name fits beside
// it: the recording goes where it can be written, as a screenshot does.
TEST(VideoOutputPathTest, APathTooLongForTheFileSystemFallsBackToTheTemporaryFolder) {
    QTemporaryDir scratch;
    QString home = scratch.path();
    const QString component(200, 'h');
    // Adds 200-character components while one more would keep home plus "/Documents/Quorvel" (18
    // characters) under 4080.
    while (home.size() + 1 + component.size() + QString("/Documents/Quorvel").size() < 4080) {
        home += "/" + component;
    }
    // Pads with 'd' to exactly 4062 characters, so home + "/Documents/Quorvel" is 4080 and home +
    // "/Pictures/Quorvel" is 4079. Both folders can be made. Adding "/" and a file name of more
    // than 15 characters passes Linux's 4096-byte path limit.
    home += "/" + QString(4080 - home.size() - QString("/Documents/Quorvel").size() - 1, 'd');
    ASSERT_TRUE(QDir().mkpath(home + "/Documents/Quorvel"));
    const ScopedEnv homeForThisTest("HOME", QFile::encodeName(home));
    const ScopedEnv temporary("TMPDIR", QFile::encodeName(scratch.filePath("tmp")));
    const std::string path = generateVideoOutputPath();
    // Both home folders are skipped for TMPDIR's Quorvel folder. The path's length is printed on
    // failure.
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath(),
              scratch.filePath("tmp/Quorvel"))
        << path.size();
}

}  // namespace
}  // namespace quorvel::testing

#include "toolbar_video_recording_test.moc"
