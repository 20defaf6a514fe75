// Recordings of a region chosen on the overlays, on a private virtual X server with
// two displays: the hotkeys pressed and the mouse dragged with XTest, the MP4 file
// read back with ffprobe and ffmpeg; and the dialog shown when FFmpeg is missing.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "capture_session.h"

namespace {

using e2e::near;
using e2e::occurrences;

const std::string kStarted = "[ToolbarWindow] Video recording started: ";
const std::string kSaved = "[ToolbarWindow] Video recording saved: ";
const std::string kSelecting = "[DrawingWindow] Starting window list caching (periodic=true)";
const std::string kCached = " windows after filtering";
const std::string kOverlayShown = "[DrawingWindow] Successfully showed window";
const std::string kFailed = "[ToolbarWindow] Recording failed: ";
const QString kRecordKey = "ctrl+alt+shift+3";
const QString kDialogTitle = "FFmpeg Required";
constexpr int kOverlays = 2;
constexpr QRgb kLeft = 0xFF3050A0;
constexpr QRgb kRight = 0xFF806020;

// Output of a program, or empty when it fails.
std::string runTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0) return {};
    return tool.readAllStandardOutput().toStdString();
}

// A frame of the video `fromEnd` seconds before its end.
QImage frameOf(const std::string& video, double fromEnd, const QString& scratch) {
    const QString picture = scratch + "/frame.png";
    runTool("ffmpeg", {"-v", "error", "-y", "-sseof", QString::number(-fromEnd), "-i",
                       QString::fromStdString(video), "-frames:v", "1", picture});
    return QImage(picture);
}

bool anyNear(const QImage& image, const QRect& area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.valid(x, y) && near(image.pixel(x, y), colour)) return true;
        }
    }
    return false;
}

class RecordingEndToEnd : public e2e::CaptureSession {
  protected:
    static void SetUpTestSuite() { startRecordingSession(); }

    // A session over both displays' colours, once its overlays show: a key and a
    // drag before that reach nothing a person could see.
    static void startRecordingSession(const QProcessEnvironment& extra = {}) {
        startSession({{QRect(0, 0, 1920, 1080), kLeft}, {QRect(1920, 0, 1024, 768), kRight}},
                     extra);
        if (app) {
            ASSERT_TRUE(app->waitForOutput(kOverlayShown, kOverlays)) << output();
        }
    }

    // Stops the recording with `keys` (pressed with the pointer on the first
    // display) and gives the saved file's path.
    static std::string stopWith(const QStringList& keys) {
        const std::size_t saved = occurrences(output(), kSaved);
        QStringList arguments{"mousemove", "900", "800", "key"};
        arguments += keys;
        xdotool(arguments);
        return waitForSave(kSaved, saved);
    }

    // Once a recording ended, no overlay dims the desktop (away from the pointer,
    // where the draw tool shows its cursor) and the draw tool is back.
    static void expectNothingDimmedAndTheDrawToolBack() {
        QImage now;
        EXPECT_TRUE(e2e::eventually([&] {
            now = grabScreen();
            return near(now.pixel(1700, 300), kLeft) && near(now.pixel(2400, 600), kRight);
        })) << "an overlay is still dimmed: "
            << std::hex << now.pixel(1700, 300) << " " << now.pixel(2400, 600);
        EXPECT_TRUE(drawToolWorks({800, 1000}, {900, 1000})) << output();
    }

    // Presses the recording key and waits until every overlay offers the choice.
    static void enterRecordingChoice() {
        const std::size_t before = occurrences(output(), kSelecting);
        const std::size_t cached = occurrences(output(), kCached);
        xdotool({"key", kRecordKey});
        ASSERT_TRUE(app->waitForOutput(kSelecting, before + kOverlays)) << output();
        ASSERT_TRUE(app->waitForOutput(kCached, cached + kOverlays)) << output();
    }

    // The file has its index: ffprobe reads a duration.
    static void expectPlayable(const std::string& path) {
        const std::string probe =
            runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                "default=noprint_wrappers=1", QString::fromStdString(path)});
        EXPECT_NE(probe.find("duration="), std::string::npos) << probe;
    }

    static void recordARegionAndStopItWithEscape() {
        enterRecordingChoice();
        const std::size_t started = occurrences(output(), kStarted);
        dragThrough({100, 100}, {420, 340});
        ASSERT_FALSE(waitForSave(kStarted, started).empty()) << output();
        const std::string path = stopWith({"Escape"});
        ASSERT_FALSE(path.empty()) << output();
        expectPlayable(path);
    }
};

TEST_F(RecordingEndToEnd, DraggedRegionIsRecordedWithTheStrokeDrawnMeanwhile) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    ASSERT_TRUE(drawWithTheDrawTool({600, 900}, {700, 900})) << output();

    // From the first recording key to the stop's line: the recording lies inside.
    QElapsedTimer betweenHotkeys;
    betweenHotkeys.start();
    enterRecordingChoice();
    const std::size_t started = occurrences(output(), kStarted);
    dragThrough({100, 100}, {420, 340});
    const std::string path = waitForSave(kStarted, started);
    ASSERT_FALSE(path.empty()) << output();
    QElapsedTimer recording;
    recording.start();
    EXPECT_EQ(path.rfind(home->filePath("Pictures/Quorvel/quorvel_recording_").toStdString(), 0),
              0u)
        << path;
    EXPECT_NE(output().find("[ToolbarWindow] Starting region recording, excluding windows: [0x"),
              std::string::npos);

    // The draw tool is back: a stroke inside the recorded region.
    const std::size_t strokes = occurrences(output(), e2e::kDrawStart);
    dragThrough({150, 200}, {350, 200});
    ASSERT_TRUE(app->waitForOutput(e2e::kDrawStart, strokes + 1)) << output();
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 2000 - recording.elapsed())));

    // Every overlay shows the indicator's red dot, faded in, at its top-left corner.
    const QImage shown = grabScreen();
    EXPECT_TRUE(anyNear(shown, QRect(20, 20, 40, 40), e2e::kRed.rgb()));
    EXPECT_TRUE(anyNear(shown, QRect(1940, 20, 40, 40), e2e::kRed.rgb()));

    const std::size_t saved = occurrences(output(), kSaved);
    xdotool({"key", kRecordKey});
    ASSERT_EQ(waitForSave(kSaved, saved), path) << output();
    const double longest = static_cast<double>(betweenHotkeys.elapsed()) / 1000.0;

    // The file is complete once the line is there.
    const std::string probe =
        runTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height:format=duration", "-of",
                            "default=noprint_wrappers=1", QString::fromStdString(path)});
    EXPECT_NE(probe.find("codec_name=h264\nwidth=320\nheight=240\n"), std::string::npos) << probe;
    const auto durationAt = probe.find("duration=");
    ASSERT_NE(durationAt, std::string::npos) << probe;
    const double duration = std::stod(probe.substr(durationAt + 9));
    EXPECT_GT(duration, 1.6);
    EXPECT_LT(duration, longest);

    // The region shows the desktop undimmed, and the stroke by the end.
    const QImage last = frameOf(path, 0.3, home->path());
    ASSERT_EQ(last.size(), QSize(320, 240));
    EXPECT_TRUE(near(last.pixel(10, 10), kLeft)) << std::hex << last.pixel(10, 10);
    EXPECT_TRUE(anyNear(last, QRect(60, 95, 180, 10), e2e::kRed.rgb())) << "the stroke at y = 200";
}

TEST_F(RecordingEndToEnd, ARegionAcrossBothDisplaysIsRecordedUndimmedOnBoth) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    enterRecordingChoice();
    const std::size_t started = occurrences(output(), kStarted);
    dragThrough({1820, 400}, {2020, 500});
    ASSERT_FALSE(waitForSave(kStarted, started).empty()) << output();
    // Frames with both overlays showing the recording.
    QThread::msleep(1500);
    const std::string path = stopWith({"ctrl+alt+shift+3"});
    ASSERT_FALSE(path.empty()) << output();
    const QImage last = frameOf(path, 0.3, home->path());
    ASSERT_EQ(last.size(), QSize(200, 100));
    EXPECT_TRUE(near(last.pixel(50, 50), kLeft)) << std::hex << last.pixel(50, 50);
    EXPECT_TRUE(near(last.pixel(150, 50), kRight)) << std::hex << last.pixel(150, 50);
    expectNothingDimmedAndTheDrawToolBack();
}

TEST_F(RecordingEndToEnd, EscapeStopsTheRecordingWithTheDrawTool) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    ASSERT_NO_FATAL_FAILURE(recordARegionAndStopItWithEscape());
    expectNothingDimmedAndTheDrawToolBack();
}

// The screenshot selection's key, then the recording's: the recording's choice
// replaces the screenshot's, and a drag records.
TEST_F(RecordingEndToEnd, TheModeChosenLastTakesTheDrag) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    const std::size_t selecting = occurrences(output(), kSelecting);
    xdotool({"key", "ctrl+alt+shift+2"});
    ASSERT_TRUE(app->waitForOutput(kSelecting, selecting + kOverlays)) << output();
    enterRecordingChoice();
    const std::size_t started = occurrences(output(), kStarted);
    dragThrough({100, 100}, {420, 340});
    ASSERT_FALSE(waitForSave(kStarted, started).empty()) << output();
    EXPECT_EQ(output().find("[ToolbarWindow] Multi-display screenshot saved: "), std::string::npos);
    ASSERT_FALSE(stopWith({"ctrl+alt+shift+3"}).empty()) << output();
    expectNothingDimmedAndTheDrawToolBack();
}

// Nothing under the overlays: the toolbar stands on the bare desktop, which the
// compositing manager paints its own way (the root a plain colour).
class BareDesktopRecordingEndToEnd : public RecordingEndToEnd {
  protected:
    static void SetUpTestSuite() {
        startSession({});
        if (app) {
            ASSERT_TRUE(app->waitForOutput(kOverlayShown, kOverlays)) << output();
        }
    }
};

// Every frame of a region that holds the toolbar shows the desktop where it stands,
// as the screen shows the desktop beside it.
TEST_F(BareDesktopRecordingEndToEnd, TheToolbarsPlaceShowsTheDesktopInEveryFrame) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    const auto bar = rig->geometry(rig->windowsNamed(e2e::kToolbar).front());
    ASSERT_TRUE(bar);
    const QRgb desktop = grabScreen().pixel(2900, 700);
    enterRecordingChoice();
    const std::size_t started = occurrences(output(), kStarted);
    const QPoint from(bar->x - 40, bar->y - 40);
    dragThrough(from, {bar->x + bar->width + 40, bar->y + bar->height + 40});
    ASSERT_FALSE(waitForSave(kStarted, started).empty()) << output();
    const std::string path = stopWith({"ctrl+alt+shift+3"});
    ASSERT_FALSE(path.empty()) << output();

    QDir(home->path()).mkpath("frames");
    runTool("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(path),
                       home->filePath("frames/%03d.png")});
    const QFileInfoList frames = QDir(home->filePath("frames")).entryInfoList({"*.png"});
    ASSERT_FALSE(frames.isEmpty());
    const QRect toolbar(bar->x - from.x(), bar->y - from.y(), bar->width, bar->height);
    for (const QFileInfo& file : frames) {
        const QImage frame(file.filePath());
        long alike = 0;
        for (int y = toolbar.top(); y <= toolbar.bottom(); ++y) {
            for (int x = toolbar.left(); x <= toolbar.right(); ++x) {
                alike += near(frame.pixel(x, y), desktop);
            }
        }
        EXPECT_GE(alike, toolbar.width() * toolbar.height() * 99 / 100)
            << file.fileName().toStdString() << ": " << std::hex << frame.pixel(toolbar.center())
            << " where the "
            << "desktop is " << desktop;
    }
}

// A window of its own colour lies under the overlays, on the desktop's.
class WindowRecordingEndToEnd : public RecordingEndToEnd {
  protected:
    static constexpr QRect kWindow{300, 300, 400, 300};
    static constexpr QRgb kWindowColour = 0xFF20A050;

    static void SetUpTestSuite() {
        startSession({{QRect(0, 0, 1920, 1080), kLeft},
                      {QRect(1920, 0, 1024, 768), kRight},
                      {kWindow, kWindowColour}});
        if (app) {
            ASSERT_TRUE(app->waitForOutput(kOverlayShown, kOverlays)) << output();
        }
    }

    // The video's last frame.
    static QImage lastFrameOf(const std::string& video) {
        const QString picture = home->filePath("last.png");
        runTool("ffmpeg", {"-v", "error", "-y", "-sseof", "-1", "-i", QString::fromStdString(video),
                           "-update", "1", picture});
        return QImage(picture);
    }
};

// The recorded window is moved away from where it was picked: the overlays' clear
// cut-out follows it, so the video shows it at full brightness where it is now.
TEST_F(WindowRecordingEndToEnd, AMovedWindowIsRecordedUndimmed) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    enterRecordingChoice();
    const std::size_t started = occurrences(output(), kStarted);
    const QPoint inside = kWindow.center();
    xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y()), "click", "1"});
    const std::string path = waitForSave(kStarted, started);
    ASSERT_FALSE(path.empty()) << output();
    ASSERT_NE(output().find("[ToolbarWindow] Starting window-specific recording for hwnd="),
              std::string::npos)
        << output();

    const QPoint moved(1100, 500);
    xdotool({"windowmove", QString::number(probes.back()->id()), QString::number(moved.x()),
             QString::number(moved.y())});
    const QPoint movedCentre = moved + QPoint(kWindow.width() / 2, kWindow.height() / 2);
    EXPECT_TRUE(e2e::eventually([&] {
        return near(grabScreen().pixel(movedCentre), kWindowColour);
    })) << "the moved window stays dimmed on the screen";

    const std::string saved = stopWith({kRecordKey});
    ASSERT_EQ(saved, path) << output();
    const QImage last = lastFrameOf(path);
    ASSERT_EQ(last.size(), kWindow.size());
    for (const QPoint point : {QPoint(200, 150), QPoint(20, 20), QPoint(380, 280)}) {
        EXPECT_TRUE(near(last.pixel(point), kWindowColour))
            << "at " << point.x() << "," << point.y() << ": " << std::hex << last.pixel(point);
    }
}

// A fresh session with the cursor tool: the overlays let the mouse through once
// the recording runs, and the keyboard stays with the overlay of the choice.
class RecordingWithTheCursorEndToEnd : public RecordingEndToEnd {};

TEST_F(RecordingWithTheCursorEndToEnd, EscapeStopsTheRecording) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    recordARegionAndStopItWithEscape();
}

// Whether any process runs with `part` in its command line (the recorder names
// the file it writes there).
bool processRunsWith(const std::string& part) {
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile commandLine("/proc/" + entry + "/cmdline");
        if (!commandLine.open(QIODevice::ReadOnly)) continue;
        QByteArray text = commandLine.readAll();
        text.replace('\0', ' ');
        if (text.contains(QByteArray::fromStdString(part))) return true;
    }
    return false;
}

// Each test quits the application in the middle of a recording: a session each.
class QuitWhileRecordingEndToEnd : public RecordingEndToEnd {
  protected:
    static void SetUpTestSuite() {}
    void SetUp() override {
        RecordingEndToEnd::SetUpTestSuite();
        RecordingEndToEnd::SetUp();
    }
    void TearDown() override { TearDownTestSuite(); }

    // Starts a recording and gives its path.
    std::string startRecording() {
        enterRecordingChoice();
        const std::size_t started = occurrences(output(), kStarted);
        dragThrough({100, 100}, {420, 340});
        const std::string path = waitForSave(kStarted, started);
        QThread::msleep(1500);  // frames to keep
        return path;
    }

    // The recording is finished before the program ends: no recorder is left and
    // the file is complete.
    static void expectFinished(const std::string& path) {
        EXPECT_TRUE(e2e::eventually([&] { return !processRunsWith(path); }))
            << "a recorder outlived the program";
        expectPlayable(path);
    }
};

TEST_F(QuitWhileRecordingEndToEnd, TheExitButtonFinishesTheRecordingFirst) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    const std::string path = startRecording();
    ASSERT_FALSE(path.empty()) << output();
    const auto toolbar = rig->geometry(rig->windowsNamed(e2e::kToolbar).front());
    ASSERT_TRUE(toolbar);
    rig->click(toolbar->x + toolbar->width - (8 + 16), toolbar->y + toolbar->height / 2);
    EXPECT_EQ(app->waitForExit(), 0) << output();
    expectFinished(path);
}

TEST_F(QuitWhileRecordingEndToEnd, SigtermFinishesTheRecordingFirst) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    const std::string path = startRecording();
    ASSERT_FALSE(path.empty()) << output();
    app->terminate();
    EXPECT_EQ(app->waitForExit(), 0) << output();
    expectFinished(path);
}

// Busy loops on the test's own threads, as a loaded machine has them, until this
// goes (or a minute has passed).
class BusyCores {
  public:
    explicit BusyCores(int loops) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int i = 0; i < loops; ++i) {
            _loops.emplace_back([this, deadline] {
                while (!_stop.load(std::memory_order_relaxed) &&
                       std::chrono::steady_clock::now() < deadline) {
                }
            });
        }
    }
    ~BusyCores() {
        _stop = true;
        for (std::thread& loop : _loops) loop.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

  private:
    std::atomic<bool> _stop{false};
    std::vector<std::thread> _loops;
};

// The frames of the video in the file, as its index counts them (0 when unreadable).
int framesIn(const std::string& path) {
    const std::string count =
        runTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_frames", "-of", "csv=p=0", QString::fromStdString(path)});
    return std::atoi(count.c_str());
}

// The frames the recording composed, as the capture library says at its end (-1
// when it did not say).
int framesComposed(const std::string& errors) {
    const std::string line = "[Screengrab] Recording finished: ";
    const std::size_t at = errors.rfind(line);
    return at == std::string::npos ? -1 : std::atoi(errors.c_str() + at + line.size());
}

// The X server goes away in the middle of a recording on a machine kept busy: the
// program ends, and what was composed until then is in the file.
class DisplayLostWhileRecordingEndToEnd : public QuitWhileRecordingEndToEnd {
  protected:
    // No windows of the test's own underneath: Xlib would end the test with their
    // connections when the server goes.
    void SetUp() override {
        startSession({});
        if (app) {
            ASSERT_TRUE(app->waitForOutput(kOverlayShown, kOverlays)) << output();
        }
        RecordingEndToEnd::SetUp();
    }
};

TEST_F(DisplayLostWhileRecordingEndToEnd, WhatWasComposedUnderLoadIsKept) {
    if (runTool("ffmpeg", {"-version"}).empty()) GTEST_SKIP() << "no ffmpeg here";
    const std::string path = startRecording();
    ASSERT_FALSE(path.empty()) << output();
    int exitCode = 0;
    {
        BusyCores load(20);
        QThread::msleep(3000);  // frames composed under load
        rig->killServer();
        exitCode = app->waitForExit();
    }
    const std::string errors = app->errors();
    EXPECT_EQ(exitCode, 1) << output() << errors;
    EXPECT_NE(errors.find("lost its X11 display"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("The X11 connection broke"), std::string::npos) << "Qt's own end";
    EXPECT_NE(output().find(kSaved + path + "\n"), std::string::npos) << output();
    EXPECT_NE(output().find("[ToolbarWindow] Recording ended by itself: The X display was lost"),
              std::string::npos)
        << output();
    EXPECT_EQ(output().find("Failed to stop video recording"), std::string::npos) << output();
    const int composed = framesComposed(errors);
    EXPECT_GE(composed, 30) << errors << "more than a second was recorded";
    EXPECT_EQ(framesIn(path), composed) << errors;
    EXPECT_FALSE(processRunsWith(path)) << "a recorder outlived the program";
}

// A recorder of the tests' own first on the application's PATH: it answers the
// version check, opens its output file as FFmpeg does (so that its start is seen
// as FFmpeg's is), and then behaves as told. It finds the file in its last
// argument, "file:<path>".
class FakeRecorderEndToEnd : public RecordingEndToEnd {
  protected:
    static void startWith(const QString& behaviour) {
        fakePath = std::make_unique<QTemporaryDir>();
        QFile script(fakePath->filePath("ffmpeg"));
        if (!script.open(QIODevice::WriteOnly)) return;
        script.write(("#!/bin/sh\n"
                      "if [ \"$1\" = -version ]; then echo 'ffmpeg version fake'; exit 0; fi\n"
                      "for last; do :; done\n"
                      ": > \"${last#file:}\"\n" +
                      behaviour + "\n")
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        QProcessEnvironment extra;
        extra.insert("PATH", fakePath->path() + ":" + qEnvironmentVariable("PATH"));
        startRecordingSession(extra);
    }
    static void TearDownTestSuite() {
        CaptureSession::TearDownTestSuite();
        fakePath.reset();
    }
    static std::string startRecording() {
        enterRecordingChoice();
        const std::size_t started = occurrences(output(), kStarted);
        dragThrough({100, 100}, {420, 340});
        return waitForSave(kStarted, started);
    }
    // The recording indicator's red dot at the first overlay's top-left corner.
    static bool indicatorShows() {
        return anyNear(grabScreen(), QRect(20, 20, 40, 40), e2e::kRed.rgb());
    }

    static inline std::unique_ptr<QTemporaryDir> fakePath;
};

// Dies with a message, as FFmpeg on a full disk does, once the test says so: it
// reads the frames until then.
class DyingRecorderEndToEnd : public FakeRecorderEndToEnd {
  protected:
    static void SetUpTestSuite() {
        // A reader in the background gets /dev/null unless it is given the input.
        startWith(
            "exec 3<&0; cat <&3 >/dev/null & reader=$!\n"
            "while [ ! -e \"$0.die\" ]; do sleep 0.05; done\n"
            "kill $reader\n"
            "echo 'fake: No space left on device' >&2; exit 1");
    }
    static void killTheRecorder() {
        QFile(fakePath->filePath("ffmpeg.die")).open(QIODevice::WriteOnly);
    }
};

TEST_F(DyingRecorderEndToEnd, TheRecordersEndIsNoticedAndItsReasonShown) {
    const std::string path = startRecording();
    ASSERT_FALSE(path.empty()) << output();
    EXPECT_TRUE(e2e::eventually(indicatorShows, 30000)) << output();
    killTheRecorder();
    // Without a key: the recorder's own end ends the recording, with its own words.
    ASSERT_TRUE(app->waitForOutput(kFailed)) << output();
    EXPECT_NE(output().find(kFailed + "ffmpeg exited with code 1: fake: No space left on device"),
              std::string::npos)
        << output();
    EXPECT_EQ(output().find("[ToolbarWindow] Video recording saved: "), std::string::npos);
    EXPECT_TRUE(e2e::eventually([] { return !indicatorShows(); }, 30000))
        << "the indicator runs on";
    EXPECT_TRUE(e2e::eventually([&] { return !processRunsWith(path); }));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "a broken file kept its name";
}

// Ignores "q", the end of its input and the polite signals: only a kill ends it.
class StubbornRecorderEndToEnd : public FakeRecorderEndToEnd {
  protected:
    static void SetUpTestSuite() { startWith("trap '' INT TERM HUP; cat >/dev/null; sleep 60"); }
};

TEST_F(StubbornRecorderEndToEnd, AStopThatWaitsLeavesTheToolbarWorkingAndNoBrokenFile) {
    const std::string path = startRecording();
    ASSERT_FALSE(path.empty()) << output();
    const std::size_t stopped = occurrences(output(), "Failed to stop video recording");
    xdotool({"key", kRecordKey});
    // While the recorder is waited for, the toolbar and the overlays answer.
    EXPECT_TRUE(drawWithTheDrawTool({600, 900}, {700, 900})) << output();
    EXPECT_EQ(occurrences(output(), "Failed to stop video recording"), stopped)
        << "the stop ended before the toolbar was tried";
    EXPECT_TRUE(e2e::eventually(
        [&] { return occurrences(output(), "Failed to stop video recording") > stopped; }, 60000))
        << output();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "a broken file kept its name";
}

// FFmpeg is nowhere on the application's PATH.
class FfmpegMissingEndToEnd : public e2e::CaptureSession {
  protected:
    static void SetUpTestSuite() {
        emptyPath = std::make_unique<QTemporaryDir>();
        QProcessEnvironment extra;
        extra.insert("PATH", emptyPath->path());
        startSession({{QRect(0, 0, 1920, 1080), kLeft}}, extra);
    }
    static void TearDownTestSuite() {
        CaptureSession::TearDownTestSuite();
        emptyPath.reset();
    }

    static QString waitForDialog() {
        QStringList found;
        e2e::eventually([&] { return (found = rig->windowsNamed(kDialogTitle)).size() == 1; });
        return found.isEmpty() ? QString() : found.front();
    }

    // The top-level windows, top first.
    static QStringList stacking() {
        const auto tree = rig->run("xwininfo", {"-root", "-children"});
        QStringList ids;
        if (!tree) return ids;
        for (const QString& line : tree->split('\n')) {
            const QString trimmed = line.trimmed();
            // In decimal, as xdotool names windows.
            if (trimmed.startsWith("0x")) {
                ids.push_back(QString::number(trimmed.section(' ', 0, 0).toULongLong(nullptr, 16)));
            }
        }
        return ids;
    }

    static inline std::unique_ptr<QTemporaryDir> emptyPath;
};

TEST_F(FfmpegMissingEndToEnd, TheDialogShowsAboveEverythingOnEveryPress) {
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        xdotool({"key", kRecordKey});
        const QString dialog = waitForDialog();
        ASSERT_FALSE(dialog.isEmpty()) << output();
        const auto place = rig->geometry(dialog);
        ASSERT_TRUE(place);
        // A window of its own, whole on the first display, not cut to the toolbar.
        EXPECT_GT(place->width, 300);
        EXPECT_GE(place->x, 0);
        EXPECT_LE(place->x + place->width, 1920);
        // Above the overlays.
        const QStringList order = stacking();
        const qsizetype dialogAt = order.indexOf(dialog);
        const QStringList overlays = rig->windowsNamed("Secondary Window (Display 1)");
        ASSERT_EQ(overlays.size(), 1);
        ASSERT_GE(order.indexOf(overlays.front()), 0) << order.join(' ').toStdString();
        EXPECT_LT(dialogAt, order.indexOf(overlays.front())) << order.join(" ").toStdString();
        // Escape closes it; the keyboard follows the pointer.
        xdotool({"mousemove", QString::number(place->x + place->width / 2),
                 QString::number(place->y + 20), "key", "Escape"});
        EXPECT_TRUE(e2e::eventually([] { return rig->windowsNamed(kDialogTitle).isEmpty(); }))
            << output();
    }
    EXPECT_EQ(output().find(kStarted), std::string::npos);
}

}  // namespace
