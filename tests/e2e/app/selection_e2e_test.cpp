// Screenshots of a region or a window chosen on the overlays, and of a frozen
// desktop, on a private virtual X server with two displays: the hotkeys pressed and
// the mouse dragged with XTest, the PNG files checked on disk.

#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "capture_session.h"

namespace {

using e2e::occurrences;

const std::string kRegionSaved = "[ToolbarWindow] Multi-display screenshot saved: ";
const std::string kWindowSaved = "[ToolbarWindow] Window screenshot saved: ";
const std::string kFullSaved = "[ToolbarWindow] Screenshot saved: ";
const std::string kFrozenSaved = "[ToolbarWindow] Cropped screenshot saved: ";
const std::string kSelecting = "[DrawingWindow] Starting window list caching (periodic=true)";
const std::string kFreezing = "[DrawingWindow] Starting window list caching (periodic=false)";
const std::string kCached = " windows after filtering";
constexpr int kOverlays = 2;

// What lies under the overlays: each display one colour, and a small window.
constexpr QRgb kLeft = 0xFF3050A0;
constexpr QRgb kRight = 0xFF806020;
constexpr QRgb kSmall = 0xFF40A060;
const QRect kSmallWindow(1200, 500, 300, 200);

bool anyRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (e2e::isRed(image.pixel(x, y))) return true;
        }
    }
    return false;
}

// How many pixels of the image are not `colour`.
int pixelsOtherThan(const QImage& image, QRgb colour) {
    int other = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) other += image.pixel(x, y) != colour;
    }
    return other;
}

// Each display one colour underneath, and a small window on the first. The tests
// build on each other: the draw tool and a stroke stay from the first.
class SelectionEndToEnd : public e2e::CaptureSession {
  protected:
    static void SetUpTestSuite() {
        startSession({{QRect(0, 0, 1920, 1080), kLeft},
                      {QRect(1920, 0, 1024, 768), kRight},
                      {kSmallWindow, kSmall}});
    }

    static ProbeWindow& left() { return *probes[0]; }

    // Presses the hotkey and waits until every overlay has entered the mode it starts
    // and has its first list of windows.
    static void enterMode(const QString& keys, const std::string& entered) {
        const std::size_t before = occurrences(output(), entered);
        const std::size_t cached = occurrences(output(), kCached);
        xdotool({"key", keys});
        ASSERT_TRUE(app->waitForOutput(entered, before + kOverlays)) << output();
        ASSERT_TRUE(app->waitForOutput(kCached, cached + kOverlays)) << output();
    }

    // The small window shows as it is, the desktop beside it dimmed (away from the
    // pointer, where the cursor shows, and from the toolbar in the display's middle).
    static bool smallWindowHighlighted() {
        const QPoint inWindow = kSmallWindow.bottomRight() - QPoint(20, 20);
        const QPoint beside(100, 900);
        return e2e::eventually([&] {
            const QImage shown = grabScreen();
            return !shown.isNull() && shown.pixel(inWindow) == kSmall &&
                   shown.pixel(beside) != kLeft;
        });
    }

    static std::size_t pngCount() {
        int count = 0;
        for (const char* folder : {"Pictures/Quorvel", "Documents/Quorvel", "tmp/Quorvel"}) {
            count += pngsIn(home->filePath(folder)).size();
        }
        return static_cast<std::size_t>(count);
    }
};

TEST_F(SelectionEndToEnd, DraggedRegionIsSavedWithoutTheDrawingAndRepeatedWithIt) {
    ASSERT_TRUE(drawWithTheDrawTool({150, 200}, {350, 200})) << output();

    enterMode("ctrl+alt+shift+2", kSelecting);
    const std::size_t saved = occurrences(output(), kRegionSaved);
    dragThrough({100, 100}, {400, 300});
    const std::string path = waitForSave(kRegionSaved, saved);
    ASSERT_FALSE(path.empty()) << output();
    const QImage region(QString::fromStdString(path));
    ASSERT_EQ(region.size(), QSize(300, 200));
    // The desktop alone: neither the stroke nor the dimming.
    EXPECT_EQ(pixelsOtherThan(region, kLeft), 0);
    for (const char* line :
         {"[ToolbarWindow] Global selection rect: Rect.fromLTRB(100.0, 100.0, 400.0, 300.0)",
          "[ToolbarWindow] Full desktop image size: 2944x1080",
          "[ToolbarWindow] Virtual screen bounds: Rect.fromLTRB(0.0, 0.0, 2944.0, 1080.0)",
          "[ToolbarWindow] Scale factors: 1.0 x 1.0",
          "[ToolbarWindow] Crop rect in image coords: Rect.fromLTRB(100.0, 100.0, 400.0, "
          "300.0)"}) {
        EXPECT_NE(output().find(line), std::string::npos) << line;
    }

    const std::size_t full = occurrences(output(), kFullSaved);
    xdotool({"key", "ctrl+alt+shift+4"});
    const std::string repeated = waitForSave(kFullSaved, full);
    ASSERT_FALSE(repeated.empty()) << output();
    const QImage again(QString::fromStdString(repeated));
    ASSERT_EQ(again.size(), QSize(300, 200));
    EXPECT_TRUE(anyRed(again.copy(40, 90, 220, 20))) << "the stroke at y = 200";
    // And the tool the mode began with is back.
    EXPECT_TRUE(drawToolWorks({600, 900}, {700, 900}));
}

TEST_F(SelectionEndToEnd, ClickOnAWindowSavesThatWindowsPixels) {
    enterMode("ctrl+alt+shift+2", kSelecting);
    const std::size_t saved = occurrences(output(), kWindowSaved);
    const QPoint inside = kSmallWindow.center();
    xdotool({"mousemove", "--sync", QString::number(inside.x() - 20), QString::number(inside.y()),
             "mousemove", "--sync", QString::number(inside.x()), QString::number(inside.y())});
    // The user clicks once the window shows as the one to pick.
    ASSERT_TRUE(smallWindowHighlighted());
    xdotool({"click", "1"});
    const std::string path = waitForSave(kWindowSaved, saved);
    ASSERT_FALSE(path.empty()) << output();
    const QImage window(QString::fromStdString(path));
    ASSERT_EQ(window.size(), kSmallWindow.size());
    EXPECT_EQ(pixelsOtherThan(window, kSmall), 0);
}

TEST_F(SelectionEndToEnd, RegionAcrossBothDisplaysHasBothDisplaysPixels) {
    enterMode("ctrl+alt+shift+2", kSelecting);
    const std::size_t saved = occurrences(output(), kRegionSaved);
    dragThrough({1820, 400}, {2020, 500});
    const std::string path = waitForSave(kRegionSaved, saved);
    ASSERT_FALSE(path.empty()) << output();
    const QImage region(QString::fromStdString(path));
    ASSERT_EQ(region.size(), QSize(200, 100));
    EXPECT_EQ(pixelsOtherThan(region.copy(0, 0, 100, 100), kLeft), 0);
    EXPECT_EQ(pixelsOtherThan(region.copy(100, 0, 100, 100), kRight), 0);
}

TEST_F(SelectionEndToEnd, FrozenDesktopKeepsTheColourOfTheMomentOfTheHotkey) {
    constexpr QRgb kFirst = 0xFFC02040;
    constexpr QRgb kSecond = 0xFF20C0C0;
    left().setColour(kFirst & 0xFFFFFF);
    // The compositor shows it (the pointer rests elsewhere, where no cursor covers it).
    ASSERT_TRUE(e2e::eventually([] { return grabScreen().pixel(1000, 300) == kFirst; }));
    enterMode("ctrl+alt+shift+5", kFreezing);
    left().setColour(kSecond & 0xFFFFFF);
    const std::size_t saved = occurrences(output(), kFrozenSaved);
    dragThrough({100, 100}, {400, 300});
    const std::string path = waitForSave(kFrozenSaved, saved);
    left().setColour(kLeft & 0xFFFFFF);
    ASSERT_FALSE(path.empty()) << output();
    const QImage frozen(QString::fromStdString(path));
    ASSERT_EQ(frozen.size(), QSize(300, 200));
    EXPECT_EQ(pixelsOtherThan(frozen, kFirst), 0);
}

TEST_F(SelectionEndToEnd, EscapeAndRightClickLeaveNoFileAndGiveTheToolBack) {
    const std::size_t files = pngCount();
    enterMode("ctrl+alt+shift+2", kSelecting);
    // The keyboard follows the pointer, which rests on an overlay.
    xdotool({"mousemove", "900", "800", "key", "Escape"});
    EXPECT_TRUE(drawToolWorks({800, 950}, {900, 950})) << output();

    enterMode("ctrl+alt+shift+2", kSelecting);
    xdotool({"mousemove", "900", "800", "click", "3"});
    EXPECT_TRUE(drawToolWorks({800, 1000}, {900, 1000})) << output();

    enterMode("ctrl+alt+shift+5", kFreezing);
    xdotool({"mousemove", "900", "800", "click", "3", "key", "Escape"});
    EXPECT_TRUE(drawToolWorks({800, 1030}, {900, 1030})) << output();
    EXPECT_EQ(pngCount(), files);
}

TEST_F(SelectionEndToEnd, TheWindowUnderTheRestingPointerIsHighlightedAsTheModeStarts) {
    const QPoint inside = kSmallWindow.center();
    xdotool({"mousemove", "--sync", QString::number(inside.x()), QString::number(inside.y())});
    // No motion from the hotkey on.
    enterMode("ctrl+alt+shift+2", kSelecting);
    // The window shows as it is, the desktop beside it dimmed (away from the pointer,
    // where the cursor shows).
    EXPECT_TRUE(smallWindowHighlighted());
    xdotool({"key", "Escape"});
    EXPECT_TRUE(drawToolWorks({800, 950}, {900, 950})) << output();
}

// A fresh start: the first capture of the session is the immediate one.
class FirstCaptureEndToEnd : public SelectionEndToEnd {
  protected:
    static void SetUpTestSuite() { SelectionEndToEnd::SetUpTestSuite(); }
};

// The button held as a person holds it: the system-wide tracking of start-up sees
// the press, and the click still picks the window.
TEST_F(FirstCaptureEndToEnd, AClickRightAfterStartUpPicksTheWindow) {
    // As soon as the overlays show, as a person sees them.
    ASSERT_TRUE(app->waitForOutput("[DrawingWindow] Successfully showed window", kOverlays))
        << output();
    enterMode("ctrl+alt+shift+5", kFreezing);
    const std::size_t saved = occurrences(output(), kFrozenSaved);
    const QPoint inside = kSmallWindow.center();
    xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y()), "mousedown",
             "1", "sleep", "0.15", "mouseup", "1"});
    const std::string path = waitForSave(kFrozenSaved, saved);
    ASSERT_FALSE(path.empty()) << output();
    const QImage window(QString::fromStdString(path));
    ASSERT_EQ(window.size(), kSmallWindow.size());
    EXPECT_EQ(pixelsOtherThan(window, kSmall), 0);
}

}  // namespace
