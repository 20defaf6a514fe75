// Drawing with the mouse on the application's overlays, on a private virtual X
// server with two displays, checked on the screen itself.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "e2e_support.h"
#include "quorvel_process.h"
#include "x_rig.h"

namespace {

using e2e::dragArguments;
using e2e::eventually;
using e2e::kBundle;
using e2e::kTimeoutMs;
using e2e::kToolbar;
using e2e::occurrences;
using e2e::redNear;
const std::string kDrawStart = "[DrawingWindow] Starting draw with color: 4294198070";
class DrawingEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        rig = std::make_unique<XRig>();
        if (!rig->started() || !rig->hasTwoDisplays()) return;
        app = std::make_unique<e2e::QuorvelProcess>(rig->environment());
    }
    static void TearDownTestSuite() {
        app.reset();
        rig.reset();
    }

    void SetUp() override {
        if (!rig) GTEST_SKIP() << "DISPLAY is not set: no X server for these tests";
        if (!rig->started() || !rig->hasTwoDisplays()) {
            GTEST_SKIP() << "the rig could not start Xorg with two displays: "
                         << rig->startOutput();
        }
        ASSERT_TRUE(app->waitForOutput("[Main] Screenrostering initialized", 1))
            << output() << app->errors();
    }

    static const std::string& output() { return app->output(); }

    static void xdotool(const QStringList& arguments) {
        ASSERT_TRUE(rig->run("xdotool", arguments).has_value())
            << arguments.join(' ').toStdString();
    }

    static void dragThrough(const std::vector<QPoint>& path) { xdotool(dragArguments(path)); }

    // The whole root window as it is on screen.
    static QImage screen() {
        const QString file = scratch.filePath("screen.png");
        QFile::remove(file);
        const auto grabbed = rig->run("ffmpeg", {"-loglevel", "error", "-y", "-f", "x11grab", "-i",
                                                 rig->display(), "-frames:v", "1", file});
        return grabbed ? QImage(file) : QImage();
    }

    static bool eventuallyRedAt(const std::vector<QPoint>& points, bool red) {
        return eventually(
            [&] {
                const QImage image = screen();
                for (const QPoint& point : points) {
                    if (image.isNull() || redNear(image, point) != red) return false;
                }
                return true;
            },
            5000);
    }

    static inline std::unique_ptr<XRig> rig;
    static inline std::unique_ptr<e2e::QuorvelProcess> app;
    static inline QTemporaryDir scratch;
};

TEST_F(DrawingEndToEnd, ADragWithTheDrawToolLeavesARedStrokeWhereDragged) {
    ASSERT_TRUE(eventually([] { return rig->windowsNamed(kToolbar).size() == 1; }));
    ASSERT_FALSE(eventuallyRedAt({{600, 450}}, true)) << "nothing red before drawing";

    // The toolbar settles at its place after start-up; a click that came too early
    // is repeated.
    bool drawing = false;
    for (int attempt = 0; attempt < 5 && !drawing; ++attempt) {
        const auto toolbar = rig->geometry(rig->windowsNamed(kToolbar).front());
        ASSERT_TRUE(toolbar.has_value());
        // Draw is the second button: 8 pixels of margin, Cursor 32 wide, 4 of space.
        rig->click(toolbar->x + 8 + 32 + 4 + 14, toolbar->y + toolbar->height / 2);
        QThread::msleep(500);
        dragThrough({{400, 450}, {800, 450}});
        drawing = eventually([] { return occurrences(output(), kDrawStart) > 0; }, 2000);
    }
    ASSERT_TRUE(drawing) << output();
    EXPECT_TRUE(eventuallyRedAt({{450, 450}, {600, 450}, {750, 450}}, true));
    EXPECT_FALSE(redNear(screen(), {600, 350}));
}

TEST_F(DrawingEndToEnd, AStrokeAcrossBothDisplaysIsOneStrokeForUndoAndRedo) {
    const std::size_t startsBefore = occurrences(output(), kDrawStart);
    dragThrough({{1700, 300}, {2200, 300}});
    const std::vector<QPoint> bothSides{{1800, 300}, {2100, 300}};
    EXPECT_TRUE(eventuallyRedAt(bothSides, true)) << "the stroke should show on both displays";
    EXPECT_EQ(occurrences(output(), kDrawStart), startsBefore + 1);

    // The keyboard follows the pointer, which rests on the second overlay.
    xdotool({"key", "ctrl+z"});
    EXPECT_TRUE(eventuallyRedAt(bothSides, false)) << "one undo should take all of it away";
    EXPECT_TRUE(eventuallyRedAt({{600, 450}}, true)) << "the first stroke stays";

    xdotool({"key", "ctrl+shift+z"});
    EXPECT_TRUE(eventuallyRedAt(bothSides, true)) << "redo should bring it back";
}

}  // namespace
