// What the screen shows around the drawing, read from the screen as the user sees
// it: the window below and the bare desktop as they are wherever nothing is drawn,
// with a compositing manager and without one (the overlays are then shaped to what
// they paint), the stroke, the capture mode's dimmed desktop, and pages of
// handwriting cleared or left on screen when the compositing manager stops.

#include <iostream>
#include <utility>

#include <QRect>

#include "desktop_session.h"
#include "desktop_wallpaper.h"

namespace desktop_e2e {
namespace {

constexpr QRgb kWallpaper = 0xFF336699;
const std::string kCompositorStopped = "[WindowManager] Compositing manager stopped";
const std::string kCompositorStarted = "[WindowManager] Compositing manager started";
// Two pages of handwriting.
constexpr int kPagesOfStrokes = 2000;
// From the left of the toolbar's content: the tool buttons, Erase and the
// separators before it.
constexpr int kClearAllButton = 483;

// Half as bright, as the capture modes dim the desktop.
QRgb dimmed(QRgb colour) {
    return qRgb(qRed(colour) / 2, qGreen(colour) / 2, qBlue(colour) / 2);
}

QString hex(QRgb colour) {
    return QString::asprintf("%06x", colour & 0xFFFFFF);
}

class DesktopScreen : public DesktopSession {
  protected:
    static void SetUpTestSuite() {
        beforeQuorvelStarts = [] {
            wallpaper = std::make_unique<DesktopWallpaper>(rig->display().toStdString(),
                                                           kWallpaper & 0xFFFFFF);
            bareDesktop = bareDesktopWithoutQuorvel();
        };
        DesktopSession::SetUpTestSuite();
        beforeQuorvelStarts = nullptr;
    }
    // The bare desktop as the desktop shows it: the wallpaper, except where the
    // compositing manager paints a backdrop of its own.
    static QRgb bareDesktopWithoutQuorvel() {
        const bool ownBackdrop =
            desktop() == "xfwm4" || desktop() == "kwin" || desktop() == "mutter";
        QRgb last = 0;
        eventually([&] {
            const QImage shown = wholeScreen();
            if (shown.isNull()) return false;
            const QRgb now = shown.pixel(bareDesktopPoint());
            // Until such a manager paints its backdrop, the server shows the wallpaper.
            const bool settled =
                ownBackdrop ? now == last && !near(now, kWallpaper) : near(now, kWallpaper);
            last = now;
            return settled;
        });
        return last;
    }
    static void TearDownTestSuite() {
        wallpaper.reset();
        DesktopSession::TearDownTestSuite();
    }

    // The second display's desktop, where no window is.
    static QPoint bareDesktopPoint() { return {1920 + 700, 600}; }

    // Whether the window below and the bare desktop show as `below` and `bare`;
    // prints what the screen showed last, for the report of each desktop.
    static bool screenShows(QRgb below, QRgb bare, const char* what) {
        QImage last;
        const bool shown = eventually([&] {
            last = wholeScreen();
            return !last.isNull() && near(last.pixel(belowPoint()), below) &&
                   near(last.pixel(bareDesktopPoint()), bare);
        });
        if (!last.isNull()) {
            std::cout << "[screen] " << desktop() << ", " << what << ": window below "
                      << hex(last.pixel(belowPoint())).toStdString() << ", bare desktop "
                      << hex(last.pixel(bareDesktopPoint())).toStdString() << " (expected "
                      << hex(below).toStdString() << ", " << hex(bare).toStdString() << ")"
                      << std::endl;
        }
        return shown;
    }
    static bool showsTheDesktop(const char* what) {
        return screenShows(kBelowColour, bareDesktop, what);
    }
    static bool strokeShows() {
        QImage last;
        const bool shown = eventually([&] {
            last = wholeScreen();
            return redNear(last, strokeMiddle());
        });
        if (shown) {
            const QRect around(strokeMiddle() - QPoint(4, 4), QSize(9, 9));
            for (int y = around.top(); y <= around.bottom(); ++y) {
                for (int x = around.left(); x <= around.right(); ++x) {
                    if (!e2e::isRed(last.pixel(x, y))) continue;
                    std::cout << "[screen] " << desktop() << ", stroke "
                              << hex(last.pixel(x, y)).toStdString() << std::endl;
                    return true;
                }
            }
        }
        return shown;
    }
    // Writes pages of handwriting with the draw tool picked: `count` short strokes
    // over the first display, as fast as XTest hands them over; true once the
    // program started each. The pointer then rests at restPoint().
    static bool writesStrokes(int count) {
        const std::size_t before = occurrences(output(), kDrawStart);
        const XRig::Geometry bar = toolbar();
        xdotool(e2e::handwritingArguments(count, QRect(0, 0, 1920, 1080),
                                          QRect(bar.x, bar.y, bar.width, bar.height), restPoint()));
        return eventually([&] { return app->waitForOutput(kDrawStart, before + count); },
                          3 * e2e::kTimeoutMs);
    }
    // Where the hand rests between strokes: the first display's corner, clear of ink.
    static QPoint restPoint() { return {1900, 1070}; }
    // The toolbar's Clear All button clicked, and the hand back at rest.
    static void clickClearAll() {
        const XRig::Geometry bar = toolbar();
        xdotool({"mousemove", "--sync", QString::number(bar.x + 8 + kClearAllButton),
                 QString::number(bar.y + bar.height / 2), "click", "1", "mousemove",
                 QString::number(restPoint().x()), QString::number(restPoint().y())});
    }
    // The screen once the hand rests after Clear All: the button's tooltip gone, which
    // a busy program shows a while after the click, and the screen as the grab before
    // (`previous`) showed it. The tool's cursor, which the X server draws on these
    // desktops, shows in no grab.
    static bool restsAfterClearing(const QImage& shown, const QImage& previous) {
        const XRig::Geometry bar = toolbar();
        const QRect tooltip(bar.x + 8 + kClearAllButton - 60, bar.y + bar.height, 120, 40);
        return !shown.isNull() && shown == previous && pixelsIn(shown, tooltip, e2e::isWhite) == 0;
    }
    static int differingPixels(const QImage& shown, const QImage& expected) {
        if (shown.size() != expected.size()) return -1;
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                differing += shown.pixel(x, y) != expected.pixel(x, y);
            }
        }
        return differing;
    }
    // The pen's red as the screen shows an edge pixel without blending: its colour
    // unpremultiplied from few bits, so only roughly the pen's.
    static bool inkRed(QRgb pixel) {
        return qRed(pixel) > 150 && qRed(pixel) > qGreen(pixel) + 60 &&
               qRed(pixel) > qBlue(pixel) + 60;
    }

    static QPoint strokeStart() { return {300, 200}; }
    static QPoint strokeEnd() { return {900, 260}; }
    static QPoint strokeMiddle() { return (strokeStart() + strokeEnd()) / 2; }

    static inline std::unique_ptr<DesktopWallpaper> wallpaper;
    static inline QRgb bareDesktop = kWallpaper;
};

TEST_F(DesktopScreen, WithTheCursorToolTheDesktopShowsAsItIs) {
    EXPECT_TRUE(showsTheDesktop("cursor tool"));
}

TEST_F(DesktopScreen, WithTheDrawToolTheDesktopShowsAroundTheStroke) {
    ASSERT_TRUE(drawsWithTheDrawTool(strokeStart(), strokeEnd())) << output();
    EXPECT_TRUE(strokeShows());
    EXPECT_TRUE(showsTheDesktop("draw tool, after a stroke"));
    ASSERT_TRUE(escapeToTheCursorTool());
    EXPECT_TRUE(strokeShows());
    EXPECT_TRUE(showsTheDesktop("cursor tool, after a stroke"));
}

TEST_F(DesktopScreen, CtrlAltShift2DimsTheDesktopAndLeavingTheModeGivesItBackLive) {
    // Away from the window below, which the mode would highlight undimmed.
    xdotool({"mousemove", "--sync", QString::number(bareDesktopPoint().x() + 100),
             QString::number(bareDesktopPoint().y() + 100)});
    xdotool({"key", "ctrl+alt+shift+2"});
    EXPECT_TRUE(screenShows(dimmed(kBelowColour), dimmed(bareDesktop), "Ctrl+Alt+Shift+2's mode"));
    EXPECT_TRUE(eventually([] {
        const QImage shown = wholeScreen();
        return pixelsIn(shown, QRect(strokeMiddle() - QPoint(4, 4), QSize(9, 9)),
                        [](QRgb pixel) { return near(pixel, dimmed(e2e::kRed.rgb())); }) > 0;
    })) << "the stroke dimmed with the desktop";
    // The window under the pointer shows undimmed, to be picked; the pointer's own
    // picture stands where it rests.
    xdotool({"mousemove", "--sync", QString::number(belowPoint().x()),
             QString::number(belowPoint().y())});
    const QPoint besidePointer = belowPoint() + QPoint(100, 0);
    EXPECT_TRUE(eventually([&] {
        const QImage shown = wholeScreen();
        return !shown.isNull() && near(shown.pixel(besidePointer), kBelowColour) &&
               near(shown.pixel(bareDesktopPoint()), dimmed(bareDesktop));
    })) << "the window under the pointer highlighted";
    // Escape leaves the mode, with the pointer over the window below.
    xdotool({"key", "Escape"});
    EXPECT_TRUE(showsTheDesktop("after leaving the mode"));
    EXPECT_TRUE(strokeShows());
}

// Without a compositing manager the overlays are shaped to the ink: after pages of
// it, Clear gives back every pixel of the desktop as it was before the drawing.
TEST_F(DesktopScreen, PagesOfHandwritingClearedGiveBackTheDesktopExactly) {
    if (desktop() != "lxde" && desktop() != "i3") {
        GTEST_SKIP() << "pages of handwriting are cleared on the desktops without a compositor";
    }
    ASSERT_TRUE(pickTool(kDrawButton));
    // The stroke of the cases before goes first.
    clickClearAll();
    QImage before;
    QImage previous;
    ASSERT_TRUE(eventually([&] {
        previous = std::exchange(before, wholeScreen());
        return restsAfterClearing(before, previous) && !redNear(before, strokeMiddle());
    }));
    ASSERT_TRUE(writesStrokes(kPagesOfStrokes)) << output();
    ASSERT_TRUE(eventually([] {
        return pixelsIn(wholeScreen(), QRect(0, 0, 1920, 1080), inkRed) > kPagesOfStrokes * 20;
    })) << "the strokes did not show";
    clickClearAll();
    int left = -1;
    QImage after;
    EXPECT_TRUE(eventually(
        [&] {
            after = wholeScreen();
            left = differingPixels(after, before);
            return left == 0;
        },
        3 * e2e::kTimeoutMs))
        << "pixels left after Clear: " << left;
    std::cout << "[screen] " << desktop() << ", " << kPagesOfStrokes << " strokes cleared: " << left
              << " pixels differ from the desktop before" << std::endl;
    if (left != 0) after.save(home->filePath("after-clear.png"));
    EXPECT_TRUE(escapeToTheCursorTool());
}

// The compositing manager stops and starts again while the program runs, with
// pages of ink on the screen: the program switches between showing its windows
// blended and shaped, without a restart and without losing the drawing.
TEST_F(DesktopScreen, TheCompositorStoppedAndStartedMidSessionKeepsTheDesktopAndTheDrawing) {
    if (desktop() != "none" && desktop() != "openbox") {
        GTEST_SKIP() << "the desktop " << desktop() << " has no compositor of the rig's own";
    }
    ASSERT_TRUE(pickTool(kDrawButton));
    ASSERT_TRUE(writesStrokes(kPagesOfStrokes)) << output();
    ASSERT_TRUE(escapeToTheCursorTool());
    const XRig::Geometry bar = toolbar();
    const QRect toolbarArea(bar.x, bar.y, bar.width, bar.height);
    // Blended, once the last strokes show.
    QImage blended;
    ASSERT_TRUE(eventually([&] {
        const QImage shown = wholeScreen();
        const bool settled = !blended.isNull() && differingPixels(shown, blended) == 0;
        blended = shown;
        return settled;
    }));
    ASSERT_TRUE(rig->setCompositor(false));
    const bool stopped = app->waitForOutput(kCompositorStopped);
    // Unblended, the screen shows what it showed blended, except that the ink's
    // edges show the pen's colour rather than a blend of it.
    int wrong = -1;
    const bool shownWithout = eventually([&] {
        const QImage shown = wholeScreen();
        if (shown.size() != blended.size()) return false;
        wrong = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb was = blended.pixel(x, y);
                const QRgb now = shown.pixel(x, y);
                const bool inkEdge =
                    x < 1920 && !toolbarArea.contains(x, y) && was != kBelowColour && inkRed(now);
                wrong += now != was && !inkEdge;
            }
        }
        return wrong == 0;
    });
    std::cout << "[screen] " << desktop() << ", compositor stopped with " << kPagesOfStrokes
              << " strokes: " << wrong << " pixels wrong" << std::endl;
    ASSERT_TRUE(rig->setCompositor(true));
    EXPECT_TRUE(stopped) << output();
    EXPECT_TRUE(shownWithout) << wrong << " pixels wrong";
    EXPECT_TRUE(app->waitForOutput(kCompositorStarted)) << output();
    EXPECT_TRUE(showsTheDesktop("compositor started again"));
    EXPECT_TRUE(strokeShows());
}

}  // namespace
}  // namespace desktop_e2e
