// The session shared by the desktop suites: one of the window managers people run (the
// rig's desktop named by QUORVEL_TEST_DESKTOP, on a screen of QUORVEL_TEST_DEPTH bits,
// 24 unless set), an ordinary application window under the overlays, and the user's
// mouse and keys through XTest.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include "desktop_client.h"
#include "drawing_checks.h"
#include "e2e_support.h"
#include "quorvel_process.h"
#include "root_pixels.h"
#include "tool_selection.h"
#include "x_rig.h"

namespace desktop_e2e {

using e2e::dragArguments;
using e2e::eventually;
using e2e::isBlue;
using e2e::isWhite;
using e2e::kDrawButton;
using e2e::kTextButton;
using e2e::kToolbar;
using e2e::near;
using e2e::occurrences;
using e2e::pixelsIn;
using e2e::redNear;

inline const QString kFirstOverlay = "Secondary Window (Display 1)";
inline const QString kSecondOverlay = "Secondary Window (Display 2)";
inline const QString kDialogTitle = "FFmpeg Required";
inline const std::string kOverlayShown = "[DrawingWindow] Successfully showed window";
inline const std::string kDrawStart = "[DrawingWindow] Starting draw with color: ";
inline const std::string kShotSaved = "[ToolbarWindow] Screenshot saved: ";
inline const std::string kWindowShotSaved = "[ToolbarWindow] Window screenshot saved: ";
inline const std::string kRecordingStarted = "[ToolbarWindow] Video recording started: ";
inline const std::string kRecordingSaved = "[ToolbarWindow] Video recording saved: ";
inline const std::string kChoosing = " windows after filtering";
// The colour of the application window under the overlays.
constexpr QRgb kBelowColour = 0xFF3050A0;

inline std::string desktop() {
    const QString name = qEnvironmentVariable("QUORVEL_TEST_DESKTOP");
    return name.isEmpty() ? "openbox" : name.toStdString();
}

inline int depth() {
    const QString bits = qEnvironmentVariable("QUORVEL_TEST_DEPTH");
    return bits.isEmpty() ? 24 : bits.toInt();
}

// One session of the application on the desktop for each suite that derives from
// this one: the rig, the window below and Quorvel start before the suite's first test
// and stop after its last; the tests of a suite follow the session in order.
class DesktopSession : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        rig = std::make_unique<XRig>(desktop(), depth());
        if (!rig->started() || !rig->hasTwoDisplays()) return;
        rootPixels = std::make_unique<RootPixels>(rig->display().toStdString());
        home = std::make_unique<QTemporaryDir>();
        // FFmpeg is found through a folder of the test's own, so that the last test
        // can take it away.
        QDir(home->path()).mkpath("bin");
        QFile::link(QStandardPaths::findExecutable("ffmpeg"), ffmpegOnPath());
        // A manager still starting up may miss the first client's map request: the
        // client is made once more before the session gives up.
        for (int attempt = 0; attempt < 2 && !(below && below->shownArea()); ++attempt) {
            below.reset();
            below = std::make_unique<DesktopClient>(rig->display().toStdString(),
                                                    DesktopClient::Area{0, 0, 1920, 1080},
                                                    kBelowColour & 0xFFFFFF);
            eventually([] { return below->shownArea().has_value(); });
        }
        if (!below->shownArea()) return;
        if (beforeQuorvelStarts) beforeQuorvelStarts();
        app = std::make_unique<e2e::QuorvelProcess>(applicationEnvironment());
        app->waitForOutput(kOverlayShown, 2);
    }
    static QProcessEnvironment applicationEnvironment() {
        QProcessEnvironment environment = rig->environment();
        environment.insert("HOME", home->path());
        environment.insert("TMPDIR", home->filePath("tmp"));
        environment.insert("PATH", home->filePath("bin"));
        return environment;
    }
    static void TearDownTestSuite() {
        app.reset();
        below.reset();
        rootPixels.reset();
        rig.reset();
        home.reset();
    }

    void SetUp() override {
        if (!rig) GTEST_SKIP() << "DISPLAY is not set: no X server for these tests";
        ASSERT_TRUE(rig->started() && rig->hasTwoDisplays())
            << "the rig could not start Xorg with two displays on " << desktop() << ": "
            << rig->startOutput();
        // The rig falls back to another depth when the server cannot show this one.
        ASSERT_EQ(rootPixels->depth(), depth()) << rig->startOutput();
        // A tiling manager shows it again only once a full-screen window has gone.
        ASSERT_TRUE(below && below->valid() &&
                    eventually([] { return below->shownArea().has_value(); }))
            << "no window under the overlays";
        ASSERT_TRUE(app && app->waitForOutput(kOverlayShown, 2)) << output();
        ASSERT_TRUE(eventually([] { return rig->windowsNamed(kToolbar).size() == 1; }));
    }

    static const std::string& output() { return app->output(); }
    static QString ffmpegOnPath() { return home->filePath("bin/ffmpeg"); }
    static bool hasWindowManager() { return desktop() != "none"; }
    static bool onWorkspace(const QString& number) {
        return rig->run("xdotool", {"get_desktop"}).value_or("").trimmed() == number;
    }

    static void xdotool(const QStringList& arguments) {
        ASSERT_TRUE(rig->run("xdotool", arguments).has_value())
            << arguments.join(' ').toStdString();
    }

    static QString windowNamed(const QString& title) {
        const QStringList ids = rig->windowsNamed(title);
        return ids.size() == 1 ? ids.front() : QString();
    }
    static unsigned long idOf(const QString& title) { return windowNamed(title).toULong(); }
    // Where the window of that title is. A search of the windows' names fails now
    // and then when a window (a tooltip) closes during it: the look is repeated.
    static XRig::Geometry geometryOf(const QString& title) {
        std::optional<XRig::Geometry> area;
        eventually([&] { return (area = rig->geometry(windowNamed(title))).has_value(); });
        return area.value();
    }
    static XRig::Geometry toolbar() { return geometryOf(kToolbar); }

    static bool pickTool(int buttonOffset) {
        return e2e::selectTool(*rig, *app, buttonOffset, true);
    }

    // Presses Escape while a tool is picked; true once the overlays let the mouse
    // through again.
    static bool escapeToTheCursorTool() {
        return e2e::changeToolAndWait(*rig, *app, false, [] { xdotool({"key", "Escape"}); });
    }

    // A point of the window below, away from the toolbar.
    static QPoint belowPoint() {
        const DesktopClient::Area area = below->shownArea().value();
        return {area.x + area.width / 4, area.y + area.height * 3 / 4};
    }

    static bool clickReachesBelow() {
        below->takeButtonPresses();
        const QPoint at = belowPoint();
        rig->click(at.x(), at.y());
        // A manager that focuses on click holds the press until it has focused the
        // window, then lets it through.
        return eventually([] { return below->takeButtonPresses() > 0; });
    }

    // Picks the draw tool and draws a line; true when the stroke started.
    static bool drawsWithTheDrawTool(QPoint from, QPoint to) {
        if (!pickTool(kDrawButton)) return false;
        const std::size_t before = occurrences(output(), kDrawStart);
        xdotool(dragArguments({from, to}));
        return app->waitForOutput(kDrawStart, before + 1);
    }

    // Whether the program's windows stand above the other client's window: its
    // frame under a reparenting manager.
    static bool keptAbove(DesktopClient& client) {
        return client.isBelow(idOf(kFirstOverlay)) && client.isBelow(idOf(kToolbar));
    }

    // The first display as the X server shows it now.
    static QImage screen() {
        const QString file = home->filePath("screen.png");
        QFile::remove(file);
        rig->run("ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-video_size", "1920x1080", "-i",
                            rig->display(), "-frames:v", "1", file});
        return QImage(file);
    }

    // The whole root as the X server shows it now, without the pointer.
    static QImage wholeScreen() { return rootPixels->read(); }

    // Presses Ctrl+Alt+Shift+1 and reads the PNG it saved.
    static QImage screenshot() {
        const std::size_t before = occurrences(output(), kShotSaved);
        xdotool({"key", "ctrl+alt+shift+1"});
        if (!app->waitForOutput(kShotSaved, before + 1)) return {};
        return QImage(QDir(home->filePath("Pictures/Quorvel"))
                          .entryInfoList({"*.png"}, QDir::Files, QDir::Time)
                          .front()
                          .filePath());
    }

    // What a suite does on the desktop before Quorvel starts, set before its session.
    static inline std::function<void()> beforeQuorvelStarts;
    static inline std::unique_ptr<XRig> rig;
    static inline std::unique_ptr<RootPixels> rootPixels;
    static inline std::unique_ptr<QTemporaryDir> home;
    static inline std::unique_ptr<DesktopClient> below;
    static inline std::unique_ptr<e2e::QuorvelProcess> app;
};

}  // namespace desktop_e2e
