// Captures on a desktop as users have it: each holds what the screen shows at that
// moment (the desktop's own background, the manager's frames with their edges, a
// shaped window with its shape), minus the program's own windows.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "desktop_session.h"
#include "desktop_wallpaper.h"

namespace desktop_e2e {
namespace {

const std::string kSelecting = "[DrawingWindow] Starting window list caching (periodic=true)";
const std::string kFreezing = "[DrawingWindow] Starting window list caching (periodic=false)";
const std::string kRegionSaved = "[ToolbarWindow] Multi-display screenshot saved: ";
const std::string kFrozenSaved = "[ToolbarWindow] Cropped screenshot saved: ";
constexpr unsigned long kFramedColour = 0x20c040;
constexpr unsigned long kShapedColour = 0xc0c020;
constexpr unsigned long kWallpaperColour = 0x5a3c78;
// Within this much per channel a pixel counts as alike (a compositor's rounding).
constexpr int kAlike = 24;

bool alike(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kAlike && std::abs(qGreen(a) - qGreen(b)) <= kAlike &&
           std::abs(qBlue(a) - qBlue(b)) <= kAlike;
}

// The share of the pixels of `area` (picture coordinates of both) alike in both
// pictures, leaving out `skipped`.
double shareAlike(const QImage& a, const QImage& b, const QRect& area, const QRect& skipped = {}) {
    long compared = 0;
    long same = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (skipped.contains(x, y)) continue;
            ++compared;
            same += alike(a.pixel(x, y), b.pixel(x, y));
        }
    }
    return compared ? static_cast<double>(same) / compared : 0.0;
}

// The window below fills the first display; on the second, where the desktop shows,
// a framed window and a shaped one (a tiling manager puts them beside it).
class DesktopCapture : public DesktopSession {
  protected:
    static void SetUpTestSuite() {
        // The desktop as the user had it before Quorvel started, wallpaper and all:
        // what every capture must show where Quorvel's own windows stand.
        beforeQuorvelStarts = [] {
            wallpaper =
                std::make_unique<DesktopWallpaper>(rig->display().toStdString(), kWallpaperColour);
            framed = std::make_unique<DesktopClient>(rig->display().toStdString(),
                                                     DesktopClient::Area{2150, 120, 400, 200},
                                                     kFramedColour);
            // A cross: its corners are the desktop.
            shaped = std::make_unique<DesktopClient>(
                rig->display().toStdString(), DesktopClient::Area{2150, 420, 200, 200},
                kShapedColour, false,
                std::vector<DesktopClient::Area>{{60, 0, 80, 200}, {0, 60, 200, 80}});
            rig->run("xdotool", {"mousemove", "40", "1040"});
            const auto shown = [] {
                if (!framed->shownArea() || !shaped->shownArea()) return false;
                const QImage screen = wholeScreen();
                const DesktopClient::Area s = shaped->shownArea().value();
                // Shaped: its corner is the desktop.
                return !screen.isNull() &&
                       (screen.pixel(s.x + 100, s.y + 100) & 0xFFFFFF) == kShapedColour &&
                       (screen.pixel(s.x + 10, s.y + 10) & 0xFFFFFF) != kShapedColour;
            };
            if (eventually(shown)) beforeQuorvel = wholeScreen();
        };
        DesktopSession::SetUpTestSuite();
        beforeQuorvelStarts = nullptr;
    }
    static void TearDownTestSuite() {
        framed.reset();
        shaped.reset();
        // While the rig's server is still there.
        wallpaper.reset();
        DesktopSession::TearDownTestSuite();
    }

    void SetUp() override {
        DesktopSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(eventually(
            [] { return framed->shownArea().has_value() && shaped->shownArea().has_value(); }));
        // Parked where no capture looks for it.
        xdotool({"mousemove", "40", "1040"});
        // The desktop shows them.
        const auto shown = [](QRgb framedPixel, QRgb shapedPixel) {
            const QImage screen = wholeScreen();
            const DesktopClient::Area f = framed->shownArea().value();
            const DesktopClient::Area s = shaped->shownArea().value();
            return !screen.isNull() &&
                   (screen.pixel(f.x + 20, f.y + f.height - 20) & 0xFFFFFF) == framedPixel &&
                   (screen.pixel(s.x + 100, s.y + 100) & 0xFFFFFF) == shapedPixel;
        };
        if (overlaysHideTheDesktop) GTEST_SKIP() << "the overlays hide the desktop";
        if (!eventually([&] { return shown(kFramedColour, kShapedColour); })) {
            // Without a compositing manager an overlay shows black wherever it is not
            // shaped to its drawing.
            overlaysHideTheDesktop = shown(0, 0);
            if (overlaysHideTheDesktop) GTEST_SKIP() << "the overlays hide the desktop";
            FAIL() << "the windows do not show";
        }
    }

    static std::string savedPath(const std::string& line) {
        const std::string& log = output();
        const std::size_t start = log.rfind(line) + line.size();
        return log.substr(start, log.find('\n', start) - start);
    }

    // What the frame the manager put around the window shows: the client grown by
    // the extents the manager declares, or, where it declares none (a tiling manager
    // drawing its title bar and borders), the whole of its frame.
    static QRect visibleFrame(DesktopClient& client) {
        const DesktopClient::Area area = client.shownArea().value();
        const QString extents =
            rig->run("xprop", {"-id", QString::number(client.id()), "_NET_FRAME_EXTENTS"})
                .value_or("");
        const QRegularExpressionMatch values =
            QRegularExpression("= (\\d+), (\\d+), (\\d+), (\\d+)").match(extents);
        if (!values.hasMatch()) return topLevelArea(QString::number(client.id()));
        const int left = values.captured(1).toInt();
        const int right = values.captured(2).toInt();
        const int top = values.captured(3).toInt();
        const int bottom = values.captured(4).toInt();
        return {area.x - left, area.y - top, area.width + left + right, area.height + top + bottom};
    }

    // The root's child that holds `window` (the manager's frame, or the window
    // itself), where it is on the root.
    static QRect topLevelArea(QString window) {
        const QRegularExpression parentLine(
            "Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?");
        for (;;) {
            const QRegularExpressionMatch parent =
                parentLine.match(rig->windowInfo(window, {"-tree"}).value_or(""));
            if (!parent.hasMatch() || parent.hasCaptured(2)) break;
            window = parent.captured(1);
        }
        const QString info = rig->windowInfo(window).value_or("");
        const auto value = [&info](const char* name) {
            return QRegularExpression(QString(name) + ":\\s+(-?\\d+)")
                .match(info)
                .captured(1)
                .toInt();
        };
        return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                value("Height")};
    }

    static int quorvelsShownWindows() {
        return rig
            ->run("xdotool",
                  {"search", "--onlyvisible", "--pid", QString::number(app->processId())})
            .value_or("")
            .split('\n', Qt::SkipEmptyParts)
            .size();
    }

    static QRect toolbarArea() {
        const XRig::Geometry bar = toolbar();
        return {bar.x, bar.y, bar.width, bar.height};
    }

    static inline std::unique_ptr<DesktopWallpaper> wallpaper;
    static inline QImage beforeQuorvel;
    static inline std::unique_ptr<DesktopClient> framed;
    static inline std::unique_ptr<DesktopClient> shaped;
    static inline bool overlaysHideTheDesktop = false;
};

// Under the toolbar too: the desktop as it showed before Quorvel started.
TEST_F(DesktopCapture, FullScreenshotIsTheScreenAsItShowedWithoutQuorvel) {
    const QImage& before = beforeQuorvel;
    ASSERT_FALSE(before.isNull());
    const QImage shot = screenshot().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull()) << output();
    const QRect area = QRect(QPoint(0, 0), before.size()).intersected(shot.rect());
    const double share = shareAlike(shot, before, area);
    const double underToolbar = shareAlike(shot, before, toolbarArea());

    std::cout << "[ MEASURED ] " << desktop() << ": full screenshot alike " << share * 100
              << " %, under the toolbar " << underToolbar * 100 << " %\n";
    EXPECT_GE(share, 0.99);
    EXPECT_GE(underToolbar, 0.99);
    // The shaped window's corners are the desktop as it shows there.
    const QRect cross(shaped->shownArea()->x, shaped->shownArea()->y, 200, 200);
    EXPECT_GE(shareAlike(shot, before, cross), 0.99);
}

// A framed window and a shaped one, each clicked in Ctrl+Alt+Shift+2's mode: its
// visible frame as the screen showed it, around the shape too (the manager's own
// background, or the frame it draws there). Held against the screen within the
// client's own area: the manager draws the title bar and borders anew when the
// program takes the keyboard for the mode.
TEST_F(DesktopCapture, WindowScreenshotIsTheVisibleFrameWithoutBands) {
    for (DesktopClient* client : {framed.get(), shaped.get()}) {
        SCOPED_TRACE(client == framed.get() ? "framed" : "shaped");
        // Once the last screenshot's "Saved:" message has gone: only the toolbar and
        // the overlays show.
        ASSERT_TRUE(eventually([] { return quorvelsShownWindows() == 3; })) << output();
        const QImage before = wholeScreen();
        const QRect frame = visibleFrame(*client);
        const std::size_t choosing = occurrences(output(), kChoosing);
        const std::size_t saved = occurrences(output(), kWindowShotSaved);
        xdotool({"key", "ctrl+alt+shift+2"});
        ASSERT_TRUE(app->waitForOutput(kChoosing, choosing + 2)) << output();
        // A tiling manager may put the window where the toolbar shows, which a click
        // would hit instead: the click (and the move before it) lands clear of it.
        const QRect bar = toolbarArea().adjusted(-30, -10, 30, 10);
        const DesktopClient::Area area = client->shownArea().value();
        QPoint at(area.x + area.width / 2, area.y + area.height / 2);
        if (bar.contains(at) || bar.contains(at - QPoint(20, 0))) {
            at.setY(bar.top() - frame.top() > frame.bottom() - bar.bottom()
                        ? (frame.top() + bar.top()) / 2
                        : (bar.bottom() + frame.bottom()) / 2);
        }
        ASSERT_TRUE(frame.contains(at) && !bar.contains(at)) << "no room beside the toolbar";
        xdotool({"mousemove", QString::number(at.x() - 20), QString::number(at.y()), "mousemove",
                 QString::number(at.x()), QString::number(at.y()), "click", "1"});
        ASSERT_TRUE(app->waitForOutput(kWindowShotSaved, saved + 1)) << output();
        xdotool({"mousemove", "40", "1040"});

        const QImage window = QImage(QString::fromStdString(savedPath(kWindowShotSaved)))
                                  .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(window.size(), frame.size());
        const QRect inside =
            QRect(area.x, area.y, area.width, area.height).translated(-frame.topLeft());
        // Where the toolbar stood over it (a tiling manager may put it there), the
        // screen showed the toolbar; the full screenshot's case holds that place.
        const double share = shareAlike(window, before.copy(frame), inside,
                                        toolbarArea().translated(-frame.topLeft()));
        std::cout << "[ MEASURED ] " << desktop() << ": window screenshot "
                  << (client == framed.get() ? "framed" : "shaped") << " alike " << share * 100
                  << " %\n";
        EXPECT_GE(share, 0.99);
    }
}

// A region chosen on the dimmed desktop (Ctrl+Alt+Shift+2), and one chosen on the
// frozen desktop (Ctrl+Alt+Shift+5), over a stroke on the bare desktop: saved
// without the drawing, as the desktop showed before Quorvel started.
TEST_F(DesktopCapture, ChosenRegionsAreTheScreenAsItShowed) {
    // The shaped window and the bare desktop beside it.
    const DesktopClient::Area cross = shaped->shownArea().value();
    const QRect region(cross.x - 60, cross.y, 500, 200);
    ASSERT_TRUE(drawsWithTheDrawTool({cross.x + 260, cross.y + 30}, {cross.x + 420, cross.y + 170}))
        << output();
    ASSERT_TRUE(escapeToTheCursorTool()) << output();
    const struct {
        const char* keys;
        const std::string& entered;
        const std::string& saved;
    } modes[] = {{"ctrl+alt+shift+2", kSelecting, kRegionSaved},
                 {"ctrl+alt+shift+5", kFreezing, kFrozenSaved}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.keys);
        const std::size_t entered = occurrences(output(), mode.entered);
        const std::size_t cached = occurrences(output(), kChoosing);
        xdotool({"key", mode.keys});
        ASSERT_TRUE(app->waitForOutput(mode.entered, entered + 2)) << output();
        ASSERT_TRUE(app->waitForOutput(kChoosing, cached + 2)) << output();
        const std::size_t saved = occurrences(output(), mode.saved);
        xdotool(dragArguments({region.topLeft(), region.bottomRight() + QPoint(1, 1)}));
        ASSERT_TRUE(app->waitForOutput(mode.saved, saved + 1)) << output();
        xdotool({"mousemove", "40", "1040"});

        const QImage chosen = QImage(QString::fromStdString(savedPath(mode.saved)))
                                  .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(chosen.size(), region.size());
        const double share = shareAlike(chosen, beforeQuorvel.copy(region), chosen.rect());
        std::cout << "[ MEASURED ] " << desktop() << ": " << mode.keys << " region over ink alike "
                  << share * 100 << " %\n";
        EXPECT_GE(share, 0.99);
    }
}

}  // namespace
}  // namespace desktop_e2e
