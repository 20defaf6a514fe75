// Drawing with the mouse and with a pen on the application's overlays, on a private
// virtual X server with two displays, checked on the screen itself.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "e2e_support.h"
#include "quorvel_process.h"
#include "tool_selection.h"
#include "x_rig.h"

// Last: the X11 headers define macros that the headers above use as names.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// clang-format on

namespace {

using e2e::dragArguments;
using e2e::eventually;
using e2e::isBlue;
using e2e::isRed;
using e2e::isWhite;
using e2e::kCursorButton;
using e2e::kDrawButton;
using e2e::kLineButton;
using e2e::kTextButton;
using e2e::kToolbar;
using e2e::occurrences;
using e2e::pixelsIn;
using e2e::redNear;
const std::string kDrawStart = "[DrawingWindow] Starting draw with color: 4294198070";
const std::string kTrackingStopped = "[WindowManagerService] Cursorwatch tracking stopped";

// The red pixels in the column through the point, within 40 pixels of it.
int redThickness(const QImage& image, QPoint point) {
    int count = 0;
    for (int dy = -40; dy <= 40; ++dy) {
        const QPoint at = point + QPoint(0, dy);
        if (image.valid(at) && isRed(image.pixel(at))) ++count;
    }
    return count;
}

// A program of the bundle on a private rig with two displays, one per test suite.
class EndToEndSession {
  public:
    explicit EndToEndSession(const std::string& program) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        rig = std::make_unique<XRig>();
        if (!rig->started() || !rig->hasTwoDisplays()) return;
        app = std::make_unique<e2e::QuorvelProcess>(rig->environment(), program);
    }

    // Empty when the session can run, else why not.
    std::string unavailable() const {
        if (!rig) return "DISPLAY is not set: no X server for these tests";
        if (!rig->started() || !rig->hasTwoDisplays()) {
            return "the rig could not start Xorg with two displays: " + rig->startOutput();
        }
        return {};
    }

    // The whole root window as it is on screen.
    QImage screen() {
        const QString file = scratch.filePath("screen.png");
        QFile::remove(file);
        const auto grabbed = rig->run("ffmpeg", {"-loglevel", "error", "-y", "-f", "x11grab", "-i",
                                                 rig->display(), "-frames:v", "1", file});
        return grabbed ? QImage(file) : QImage();
    }

    bool eventuallyRedAt(const std::vector<QPoint>& points, bool red) {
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

    // Clicks the toolbar at a point of its content's row; false without a toolbar.
    bool clickToolButton(int offset) {
        const auto toolbar = rig->geometry(rig->windowsNamed(kToolbar).front());
        if (!toolbar) return false;
        rig->click(toolbar->x + 8 + offset, toolbar->y + toolbar->height / 2);
        return true;
    }

    // Clicks a tool's button and waits until the tool is in force.
    bool selectTool(int offset, bool overlaysTakeMouse) {
        return e2e::selectTool(*rig, *app, offset, overlaysTakeMouse);
    }

    // Opens the draw tool's options card from the cursor tool: the Draw button's
    // dropdown part selects the tool and opens its card.
    bool openDrawCard() {
        if (!clickToolButton(kCursorButton)) return false;
        const auto toolbar = rig->geometry(rig->windowsNamed(kToolbar).front());
        if (!toolbar) return false;
        // After the icon part (28) and the divider.
        rig->click(toolbar->x + 8 + 32 + 4 + 28 + 10, toolbar->y + toolbar->height / 2);
        return true;
    }

    // Whether the pointer shows no cursor: the server's current cursor image, which
    // every client gets, is fully transparent.
    bool systemCursorHidden() const {
        Display* display = XOpenDisplay(rig->display().toLocal8Bit().constData());
        if (!display) return false;
        bool hidden = false;
        int eventBase = 0, errorBase = 0;
        if (XFixesQueryExtension(display, &eventBase, &errorBase)) {
            if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
                hidden = true;
                for (int i = 0; i < image->width * image->height; ++i) {
                    if ((image->pixels[i] >> 24) != 0) hidden = false;
                }
                XFree(image);
            }
        }
        XCloseDisplay(display);
        return hidden;
    }

    // Clicks the toolbar's Draw button, then draws. The toolbar settles at its place
    // after start-up, so a click that came too early is repeated until a stroke starts.
    bool selectDrawToolAndDraw(const std::function<void()>& draw) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!selectTool(kDrawButton, true)) continue;
            draw();
            if (eventually([this] { return occurrences(app->output(), kDrawStart) > 0; }, 2000)) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<XRig> rig;
    std::unique_ptr<e2e::QuorvelProcess> app;
    QTemporaryDir scratch;
};

// A test suite on its own session of the bundle's program.
template <const char* Program>
class SessionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session = std::make_unique<EndToEndSession>(Program); }
    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override {
        if (const std::string why = session->unavailable(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(session->app->waitForOutput("[Main] Screenrostering initialized", 1))
            << output() << session->app->errors();
    }

    static const std::string& output() { return session->app->output(); }

    static void xdotool(const QStringList& arguments) {
        ASSERT_TRUE(session->rig->run("xdotool", arguments).has_value())
            << arguments.join(' ').toStdString();
    }

    static inline std::unique_ptr<EndToEndSession> session;
};

constexpr char kQuorvel[] = "Quorvel";
constexpr char kQuorvelPenFeed[] = "QuorvelPenFeed";

class DrawingEndToEnd : public SessionTest<kQuorvel> {
  protected:
    static void dragThrough(const std::vector<QPoint>& path) { xdotool(dragArguments(path)); }

    static QImage screen() { return session->screen(); }
    static bool eventuallyRedAt(const std::vector<QPoint>& points, bool red) {
        return session->eventuallyRedAt(points, red);
    }
};

TEST_F(DrawingEndToEnd, ADragWithTheDrawToolLeavesARedStrokeWhereDragged) {
    ASSERT_TRUE(eventually([] { return session->rig->windowsNamed(kToolbar).size() == 1; }));
    ASSERT_FALSE(eventuallyRedAt({{600, 450}}, true)) << "nothing red before drawing";

    ASSERT_TRUE(session->selectDrawToolAndDraw([] {
        dragThrough({{400, 450}, {800, 450}});
    })) << output();
    EXPECT_TRUE(eventuallyRedAt({{450, 450}, {600, 450}, {750, 450}}, true));
    EXPECT_FALSE(redNear(screen(), {600, 350}));
}

TEST_F(DrawingEndToEnd, AStrokeAcrossBothDisplaysIsOneStrokeForUndoAndRedo) {
    const std::size_t startsBefore = occurrences(output(), kDrawStart);
    const std::size_t stopsBefore = occurrences(output(), kTrackingStopped);
    dragThrough({{1700, 300}, {2200, 300}});
    const std::vector<QPoint> bothSides{{1800, 300}, {2100, 300}};
    EXPECT_TRUE(eventuallyRedAt(bothSides, true)) << "the stroke should show on both displays";
    EXPECT_EQ(occurrences(output(), kDrawStart), startsBefore + 1);
    // The release ended the system-wide tracking that the press started.
    EXPECT_TRUE(session->app->waitForOutput(kTrackingStopped, stopsBefore + 1)) << output();

    // The keyboard follows the pointer, which rests on the second overlay.
    xdotool({"key", "ctrl+z"});
    EXPECT_TRUE(eventuallyRedAt(bothSides, false)) << "one undo should take all of it away";
    EXPECT_TRUE(eventuallyRedAt({{600, 450}}, true)) << "the first stroke stays";

    xdotool({"key", "ctrl+shift+z"});
    EXPECT_TRUE(eventuallyRedAt(bothSides, true)) << "redo should bring it back";
}

// Fast strokes: the last move and the release come within a few milliseconds, so
// the system-wide watch may read the release before the overlay has its last move.
// Each stays one stroke, the long last move in it.
TEST_F(DrawingEndToEnd, FastStrokesWhoseReleaseFollowsTheLastMoveStayWhole) {
    const std::size_t startsBefore = occurrences(output(), kDrawStart);
    constexpr int kStrokes = 24;
    std::vector<QPoint> middles;
    for (int i = 0; i < kStrokes; ++i) {
        const QString y = QString::number(120 + i * 12);
        xdotool({"mousemove", "--sync", "200", y, "mousedown", "1", "sleep", "0.05", "mousemove",
                 "220", y, "sleep", "0.01", "mousemove", "700", y, "mouseup", "1"});
        middles.push_back({350, 120 + i * 12});
    }
    EXPECT_TRUE(eventuallyRedAt(middles, true)) << "every stroke reaches its last point";
    EXPECT_EQ(occurrences(output(), kDrawStart), startsBefore + kStrokes) << output();
}

TEST_F(DrawingEndToEnd, TheDrawToolsCursorReplacesTheSystemCursorOverTheOverlays) {
    const QPoint pointer(1000, 850);
    const QStringList moveThere{"mousemove", "--sync", QString::number(pointer.x()),
                                QString::number(pointer.y())};
    // A click on the selected tool's button lets it go: from the cursor tool, a click
    // on Draw always selects it.
    ASSERT_TRUE(session->selectTool(kCursorButton, false)) << output();
    ASSERT_TRUE(session->selectTool(kDrawButton, true)) << output();
    xdotool(moveThere);
    EXPECT_TRUE(eventually([&] { return isRed(screen().pixel(pointer)); }, 5000))
        << "the crosshair's red centre is under the pointer";
    EXPECT_TRUE(eventually([] { return session->systemCursorHidden(); }, 5000));

    ASSERT_TRUE(session->selectTool(kCursorButton, false)) << output();
    xdotool(moveThere);
    EXPECT_TRUE(eventually([] { return !session->systemCursorHidden(); }, 5000))
        << "the cursor tool shows the system cursor over the overlay";
    EXPECT_TRUE(eventually([&] { return !redNear(screen(), pointer); }, 5000));

    // The tests after this one draw.
    ASSERT_TRUE(session->selectTool(kDrawButton, true)) << output();
}

// The centre of the first swatch of a colour in `area`: of the pixels of that colour
// around the first 8 × 8 block of them. A selected swatch, with its check mark, has
// no such block.
std::optional<QPoint> swatchIn(const QImage& image, const QRect& area,
                               const std::function<bool(QRgb)>& isColour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (pixelsIn(image, QRect(x, y, 8, 8), isColour) != 64) continue;
            QPoint sum;
            int count = 0;
            for (int sy = y - 4; sy < y + 28; ++sy) {
                for (int sx = x - 14; sx < x + 18; ++sx) {
                    if (image.valid(sx, sy) && isColour(image.pixel(sx, sy))) {
                        sum += QPoint(sx, sy);
                        ++count;
                    }
                }
            }
            return sum / count;
        }
    }
    return std::nullopt;
}

std::optional<QPoint> blueSwatchIn(const QImage& image, const QRect& area) {
    return swatchIn(image, area, isBlue);
}

// The palette's green, which no test chooses.
bool isGreen(QRgb pixel) {
    return std::abs(qRed(pixel) - 0x4C) < 24 && std::abs(qGreen(pixel) - 0xAF) < 24 &&
           std::abs(qBlue(pixel) - 0x50) < 24;
}

std::optional<QPoint> greenSwatchIn(const QImage& image, const QRect& area) {
    return swatchIn(image, area, isGreen);
}

// The centre of a slider's handle in `area`: the column of the accent colour that
// is more than a track line high.
std::optional<QPoint> sliderHandleIn(const QImage& image, const QRect& area) {
    const auto isAccent = [](QRgb p) {
        return std::abs(qRed(p) - 0x52) < 30 && std::abs(qGreen(p) - 0x50) < 30 &&
               std::abs(qBlue(p) - 0xB1) < 30;
    };
    for (int x = area.left(); x <= area.right(); ++x) {
        int top = -1, count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (!image.valid(x, y) || !isAccent(image.pixel(x, y))) continue;
            if (top < 0) top = y;
            ++count;
        }
        // The handle is 8 across: its middle lies 4 further right.
        if (count >= 6) return QPoint(x + 4, top + count / 2);
    }
    return std::nullopt;
}

TEST_F(DrawingEndToEnd, TheDrawCardsColourGoesIntoTheNextStroke) {
    const auto toolbar = session->rig->geometry(session->rig->windowsNamed(kToolbar).front());
    ASSERT_TRUE(toolbar.has_value());
    ASSERT_TRUE(session->openDrawCard());
    const QRect below(toolbar->x - 300, toolbar->y + toolbar->height, 900, 600);
    std::optional<QPoint> swatch;
    ASSERT_TRUE(
        eventually([&] { return (swatch = blueSwatchIn(screen(), below)).has_value(); }, 5000))
        << "the card's blue swatch should show below the toolbar";
    session->rig->click(swatch->x(), swatch->y());
    // The width slider's handle (at 4 of 1 to 20), in the row above the colours,
    // dragged past the track's right end.
    const auto handle =
        sliderHandleIn(screen(), QRect(swatch->x() - 100, swatch->y() - 80, 280, 40));
    ASSERT_TRUE(handle.has_value());
    xdotool({"mousemove", "--sync", QString::number(handle->x()), QString::number(handle->y()),
             "mousedown", "1", "mousemove", "--sync", QString::number(handle->x() + 40),
             QString::number(handle->y()), "mousemove", "--sync",
             QString::number(handle->x() + 300), QString::number(handle->y()), "mouseup", "1"});

    // Escape on the overlay closes the card.
    xdotool({"mousemove", "--sync", "600", "900", "key", "Escape"});
    EXPECT_TRUE(eventually([&] { return !blueSwatchIn(screen(), below).has_value(); }, 5000));
    dragThrough({{400, 1000}, {800, 1000}});
    EXPECT_TRUE(
        eventually([] { return pixelsIn(screen(), QRect(590, 994, 20, 12), isBlue) > 20; }, 5000))
        << "the stroke should have the card's colour";
    // Width 20 against the default 4: the stroke is at least 12 pixels thick.
    EXPECT_GE(pixelsIn(screen(), QRect(600, 980, 1, 40), isBlue), 12);
}

TEST_F(DrawingEndToEnd, HoveringTheDrawButtonShowsItsTooltipBesideTheToolbar) {
    const auto toolbar = session->rig->geometry(session->rig->windowsNamed(kToolbar).front());
    ASSERT_TRUE(toolbar.has_value());
    const int buttonX = toolbar->x + 8 + 32 + 4 + 14;
    const QRect under(buttonX - 60, toolbar->y + toolbar->height + 4, 120, 40);
    const auto isLight = [](QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; };
    const auto isDark = [](QRgb p) { return qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80; };
    xdotool({"mousemove", "--sync", QString::number(buttonX),
             QString::number(toolbar->y + toolbar->height / 2)});
    EXPECT_TRUE(eventually(
        [&] {
            const QImage image = screen();
            return pixelsIn(image, under, isLight) > 300 && pixelsIn(image, under, isDark) > 10;
        },
        5000))
        << "a light box with dark text should stand below the button";
    xdotool({"mousemove", "--sync", "600", "900"});
    EXPECT_TRUE(eventually([&] { return pixelsIn(screen(), under, isLight) < 300; }, 5000));
}

TEST_F(DrawingEndToEnd, TheTextToolPlacesTypedTextWhereClicked) {
    // The default text is white on translucent black; the open field has a blue border.
    const QRect textArea(700, 700, 120, 40);
    const QRect fieldArea(690, 690, 320, 60);
    ASSERT_EQ(pixelsIn(screen(), textArea, isWhite), 0);

    ASSERT_TRUE(session->selectTool(kTextButton, true)) << output();
    session->rig->click(700, 700);
    xdotool({"type", "Hello"});
    xdotool({"key", "Return"});

    QImage shown;
    EXPECT_TRUE(eventually(
        [&] {
            shown = screen();
            return pixelsIn(shown, textArea, isWhite) > 20 &&
                   pixelsIn(shown, fieldArea, isBlue) == 0;
        },
        5000))
        << "white letters " << pixelsIn(shown, textArea, isWhite) << ", field border "
        << pixelsIn(shown, fieldArea, isBlue) << "\n"
        << output();
    EXPECT_EQ(pixelsIn(shown, QRect(690, 760, 320, 40), isWhite), 0) << "nothing below the text";
}

TEST_F(DrawingEndToEnd, OverTheOptionsCardTheArrowShowsInsteadOfTheToolsCursor) {
    ASSERT_TRUE(eventually([] { return session->rig->windowsNamed(kToolbar).size() == 1; }));
    QRect below;
    std::optional<QPoint> swatch;
    // The toolbar settles at its place after start-up: a click that came too early is
    // repeated.
    for (int attempt = 0; attempt < 5 && !swatch; ++attempt) {
        const auto toolbar = session->rig->geometry(session->rig->windowsNamed(kToolbar).front());
        ASSERT_TRUE(toolbar.has_value());
        // The card's height under the toolbar: the strokes further down stay out.
        below = QRect(toolbar->x - 300, toolbar->y + toolbar->height, 900, 300);
        ASSERT_TRUE(session->openDrawCard());
        eventually([&] { return (swatch = greenSwatchIn(screen(), below)).has_value(); }, 3000);
    }
    ASSERT_TRUE(swatch.has_value()) << "the draw card should open below the toolbar";

    xdotool({"mousemove", "--sync", QString::number(swatch->x()), QString::number(swatch->y())});
    EXPECT_TRUE(eventually([] { return !session->systemCursorHidden(); }, 5000))
        << "the system arrow over the card";
    xdotool({"mousemove", "--sync", "600", "900"});
    EXPECT_TRUE(eventually([] { return session->systemCursorHidden(); }, 5000))
        << "the tool's own cursor over the drawing again";
    // The cursor tool closes the card; the tests after this one select their tool.
    ASSERT_TRUE(session->clickToolButton(kCursorButton));
    EXPECT_TRUE(eventually([&] { return !greenSwatchIn(screen(), below).has_value(); }, 5000));
}

// A line follows the mouse into the second display and back and is released on the
// first: the line itself stays on the first display, so anything red left on the
// second is the crosshair that followed the mouse there.
TEST_F(DrawingEndToEnd, AStrokeBackFromTheSecondDisplayLeavesNoCursorThere) {
    const QRect secondDisplayPart(1920, 380, 220, 180);
    const auto redIn = [](const QImage& image, const QRect& area) {
        return pixelsIn(image, area, isRed);
    };
    ASSERT_EQ(redIn(screen(), secondDisplayPart), 0);
    // From the cursor tool, a click on Line always selects it.
    ASSERT_TRUE(session->selectTool(kCursorButton, false)) << output();
    ASSERT_TRUE(session->selectTool(kLineButton, true)) << output();
    dragThrough({{1700, 650}, {2100, 400}, {1700, 700}});
    EXPECT_TRUE(eventuallyRedAt({{1700, 675}}, true)) << "the line on the first display";
    EXPECT_TRUE(eventually([&] { return redIn(screen(), secondDisplayPart) == 0; }, 5000))
        << "no cursor is left on the display the pointer left";
}

// The toolbar dragged near the bottom of the second display, which is lower than the
// first: the card opens there, above the toolbar, with all of it on that display.
TEST_F(DrawingEndToEnd, TheCardOpensInsideALowerSecondDisplay) {
    const QString toolbarId = session->rig->windowsNamed(kToolbar).front();
    const auto before = session->rig->geometry(toolbarId);
    ASSERT_TRUE(before.has_value());
    // By the toolbar's background, left of its buttons.
    const QPoint grip(before->x + 3, before->y + before->height / 2);
    const QPoint target(2100 + 3, 552 + before->height / 2);
    dragThrough({grip, target});
    std::optional<XRig::Geometry> moved;
    ASSERT_TRUE(eventually([&] {
        moved = session->rig->geometry(toolbarId);
        return moved && moved->x > 1920 && std::abs(moved->y - 552) < 10;
    })) << "the toolbar should follow the drag";

    ASSERT_TRUE(session->openDrawCard());
    // Above the toolbar, inside the second display.
    const QRect above(1920, moved->y - 300, 1024, 300);
    EXPECT_TRUE(eventually([&] { return greenSwatchIn(screen(), above).has_value(); }, 5000))
        << "the card's colours should show on the second display";
    xdotool({"mousemove", "--sync", "2400", "200", "key", "Escape"});
}

// Pen samples on the second display's overlay, fed to the host as tablet events (the
// rig has no tablet device), reach the application on the stylus channel.
// A session of its own: the second display changes its resolution while it stays on.
class DisplayChangeEndToEnd : public DrawingEndToEnd {
  protected:
    static void xrandr(const QStringList& arguments) {
        ASSERT_TRUE(session->rig->run("xrandr", arguments).has_value())
            << arguments.join(' ').toStdString();
    }
};

TEST_F(DisplayChangeEndToEnd, AStrokeAtTheNewBottomEdgeOfAResizedDisplayIsThere) {
    const QString overlay = "Secondary Window (Display 2)";
    ASSERT_TRUE(eventually([&] { return session->rig->windowsNamed(overlay).size() == 1; }));
    // From 1024x768 to 1280x1024: the new bottom rows lie below the old overlay.
    xrandr({"--newmode", "1280x1024_t", "108.00", "1280", "1328", "1440", "1688", "1024", "1025",
            "1028", "1066", "+hsync", "+vsync"});
    xrandr({"--addmode", "DUMMY1", "1280x1024_t"});
    xrandr({"--output", "DUMMY1", "--mode", "1280x1024_t"});
    const XRig::Geometry resized{1920, 0, 1280, 1024};
    EXPECT_TRUE(eventually([&] {
        const QStringList windows = session->rig->windowsNamed(overlay);
        return windows.size() == 1 && session->rig->geometry(windows.front()) == resized;
    })) << "the overlay should cover the whole resized display";

    ASSERT_TRUE(session->selectDrawToolAndDraw([] {
        dragThrough({{2100, 1010}, {2900, 1010}});
    })) << output();
    EXPECT_TRUE(eventuallyRedAt({{2200, 1010}, {2500, 1010}, {2800, 1010}}, true));
}

class PenEndToEnd : public SessionTest<kQuorvelPenFeed> {
  protected:
    // A pen stroke from (100, 400) to (900, 400) of the second display whose pressure
    // rises from almost nothing to full.
    static void penStroke() {
        const std::string window = " Secondary Window (Display 2)\n";
        std::string samples = "hover 100 400 0" + window;
        samples += "press 100 400 0.05" + window;
        for (int step = 1; step <= 40; ++step) {
            samples += "move " + std::to_string(100 + step * 20) + " 400 " +
                       std::to_string(0.05 + 0.95 * step / 40.0) + window;
        }
        samples += "release 900 400 0" + window;
        session->app->write(samples);
    }
};

TEST_F(PenEndToEnd, PenSamplesDrawAPressureShapedStrokeOnTheirDisplay) {
    ASSERT_TRUE(eventually([] { return session->rig->windowsNamed(kToolbar).size() == 1; }));
    ASSERT_TRUE(session->selectDrawToolAndDraw(penStroke)) << output();

    // The second display starts at x 1920.
    const QPoint thinEnd(1920 + 160, 400), thickEnd(1920 + 860, 400);
    ASSERT_TRUE(session->eventuallyRedAt({thinEnd, {1920 + 500, 400}, thickEnd}, true));
    const QImage image = session->screen();
    // At least twice as thick where the pen pressed hardest.
    EXPECT_GE(redThickness(image, thickEnd), 2 * redThickness(image, thinEnd))
        << redThickness(image, thickEnd) << " against " << redThickness(image, thinEnd);
    EXPECT_FALSE(redNear(image, {160, 400})) << "nothing on the first display";
}

// A pen tap on the options card chooses a colour, as a click does.
TEST_F(PenEndToEnd, APenTapOnTheCardChoosesTheColour) {
    ASSERT_TRUE(eventually([] { return session->rig->windowsNamed(kToolbar).size() == 1; }));
    ASSERT_TRUE(session->openDrawCard());
    const auto toolbar = session->rig->geometry(session->rig->windowsNamed(kToolbar).front());
    ASSERT_TRUE(toolbar.has_value());
    const QRect below(toolbar->x - 300, toolbar->y + toolbar->height, 900, 600);
    std::optional<QPoint> swatch;
    ASSERT_TRUE(eventually(
        [&] { return (swatch = blueSwatchIn(session->screen(), below)).has_value(); }, 5000));

    // The first display's overlay lies at the origin with the ratio 1.
    const std::string window = " Secondary Window (Display 1)\n";
    const std::string at = std::to_string(swatch->x()) + " " + std::to_string(swatch->y());
    session->app->write("hover " + at + " 0" + window + "press " + at + " 0.5" + window +
                        "release " + at + " 0" + window);
    xdotool({"mousemove", "--sync", "600", "900", "key", "Escape"});
    ASSERT_TRUE(
        eventually([&] { return !blueSwatchIn(session->screen(), below).has_value(); }, 5000));
    penStroke();
    EXPECT_TRUE(eventually(
        [] { return pixelsIn(session->screen(), QRect(1920 + 480, 390, 40, 20), isBlue) > 20; },
        5000))
        << "the pen's stroke in the colour it chose";
}

}  // namespace
