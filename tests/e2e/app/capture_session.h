#pragma once

// One session of the application for a suite of capture tests: a private X server
// with two displays, plain windows underneath the overlays, the application with
// its home in a temporary folder, and the hotkeys, drags and saved files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drawing_checks.h"
#include "e2e_support.h"
#include "probe_window.h"
#include "quorvel_process.h"
#include "tool_selection.h"
#include "x_rig.h"

namespace e2e {

inline const std::string kDrawStart = "[DrawingWindow] Starting draw with color: ";

class CaptureSession : public ::testing::Test {
  protected:
    // The windows under the overlays, each with its place and colour, bottom first;
    // they are made before the application, so the overlays lie above them.
    // `extra` adds to or replaces variables of the application's environment.
    static void startSession(const std::vector<std::pair<QRect, QRgb>>& underneath,
                             const QProcessEnvironment& extra = {}) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        rig = std::make_unique<XRig>();
        if (!rig->started() || !rig->hasTwoDisplays()) return;
        home = std::make_unique<QTemporaryDir>();
        for (const auto& [place, colour] : underneath) {
            probes.push_back(std::make_unique<ProbeWindow>(rig->display().toStdString(), place.x(),
                                                           place.y(), place.width(), place.height(),
                                                           colour & 0xFFFFFF));
        }
        QProcessEnvironment environment = rig->environment();
        environment.insert("HOME", home->path());
        environment.insert("TMPDIR", home->filePath("tmp"));
        environment.insert(extra);
        app = std::make_unique<QuorvelProcess>(environment);
    }
    static void TearDownTestSuite() {
        app.reset();
        probes.clear();
        rig.reset();
        home.reset();
    }

    void SetUp() override {
        if (!rig) GTEST_SKIP() << "DISPLAY is not set: no X server for these tests";
        if (!rig->started() || !rig->hasTwoDisplays()) {
            GTEST_SKIP() << "the rig could not start Xorg with two displays: "
                         << rig->startOutput();
        }
        if (!QFile::exists(QString::fromStdString((kBundle / "libscreengrab.so").string()))) {
            GTEST_SKIP() << "the bundle has no capture library";
        }
        for (const auto& probe : probes) ASSERT_TRUE(probe->valid());
        ASSERT_TRUE(app->waitForOutput("[Main] Screenrostering initialized", 1))
            << app->output() << app->errors();
    }

    static const std::string& output() { return app->output(); }

    static void xdotool(const QStringList& arguments) {
        ASSERT_TRUE(rig->run("xdotool", arguments).has_value())
            << arguments.join(' ').toStdString();
    }

    static void dragThrough(QPoint from, QPoint to) { xdotool(dragArguments({from, to})); }

    // The path in the next line of the log that begins with `line`, after the
    // `before` there were.
    static std::string waitForSave(const std::string& line, std::size_t before) {
        if (!app->waitForOutput(line, before + 1)) return {};
        const std::string& log = output();
        std::size_t at = 0;
        for (std::size_t i = 0; i <= before; ++i) at = log.find(line, at) + line.size();
        return log.substr(at, log.find('\n', at) - at);
    }

    // What the X server shows on both displays now.
    static QImage grabScreen() {
        const QString screen = home->filePath("screen.png");
        const bool grabbed =
            rig->run("ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-video_size", "2944x1080",
                                "-i", rig->display(), "-frames:v", "1", screen})
                .has_value();
        return grabbed ? QImage(screen) : QImage();
    }

    static QStringList pngsIn(const QString& folder) {
        return QDir(folder).entryList({"*.png"}, QDir::Files);
    }

    // A drag from `from` to `to` begins a stroke: the draw tool is selected.
    static bool drawToolWorks(QPoint from, QPoint to) {
        const std::size_t before = occurrences(output(), kDrawStart);
        dragThrough(from, to);
        return eventually([before] { return occurrences(output(), kDrawStart) > before; }, 3000);
    }

    // Clicks the toolbar at a point of its content's row; false without a toolbar.
    static bool clickToolButton(int offset) {
        const auto toolbar = rig->geometry(rig->windowsNamed(kToolbar).front());
        if (!toolbar) return false;
        rig->click(toolbar->x + 8 + offset, toolbar->y + toolbar->height / 2);
        return true;
    }

    // Picks the draw tool on the toolbar and draws from `from` to `to` with it. The
    // toolbar settles at its place after start-up; a click that came too early is
    // repeated.
    static bool drawWithTheDrawTool(QPoint from, QPoint to) {
        if (!eventually([] { return rig->windowsNamed(kToolbar).size() == 1; })) return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (selectTool(*rig, *app, kDrawButton, true) && drawToolWorks(from, to)) return true;
        }
        return false;
    }

    static inline std::unique_ptr<XRig> rig;
    static inline std::unique_ptr<QTemporaryDir> home;
    static inline std::vector<std::unique_ptr<ProbeWindow>> probes;
    static inline std::unique_ptr<QuorvelProcess> app;
};

}  // namespace e2e
