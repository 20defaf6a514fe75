// Screenshots of a region or a window chosen on the overlays, and of a frozen
// desktop, on a private virtual X server with two displays: the hotkeys pressed and
// the mouse dragged with XTest, the PNG files checked on disk.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <string>

#include "e2e_support.h"
#include "probe_window.h"
#include "quorvel_process.h"
#include "x_rig.h"

namespace {

using e2e::eventually;
using e2e::kToolbar;
using e2e::occurrences;

const std::string kRegionSaved = "[ToolbarWindow] Multi-display screenshot saved: ";
const std::string kWindowSaved = "[ToolbarWindow] Window screenshot saved: ";
const std::string kFullSaved = "[ToolbarWindow] Screenshot saved: ";
const std::string kFrozenSaved = "[ToolbarWindow] Cropped screenshot saved: ";
const std::string kSelecting = "[DrawingWindow] Starting window list caching (periodic=true)";
const std::string kFreezing = "[DrawingWindow] Starting window list caching (periodic=false)";
const std::string kCached = " windows after filtering";
const std::string kDrawStart = "[DrawingWindow] Starting draw with color: ";
constexpr int kOverlays = 2;

// What lies under the overlays: each display one colour, and a small window.
constexpr QRgb kLeft = 0xFF3050A0;
constexpr QRgb kRight = 0xFF806020;
constexpr QRgb kSmall = 0xFF40A060;
const QRect kSmallWindow(1200, 500, 300, 200);

bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
}

bool anyRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isRed(image.pixel(x, y))) return true;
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

// One session of the application for the suite, its home a temporary folder. The
// tests build on each other: the draw tool and a stroke stay from the first.
class SelectionEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        rig = std::make_unique<XRig>();
        if (!rig->started() || !rig->hasTwoDisplays()) return;
        home = std::make_unique<QTemporaryDir>();
        const std::string display = rig->display().toStdString();
        left = std::make_unique<ProbeWindow>(display, 0, 0, 1920, 1080, kLeft & 0xFFFFFF);
        right = std::make_unique<ProbeWindow>(display, 1920, 0, 1024, 768, kRight & 0xFFFFFF);
        small = std::make_unique<ProbeWindow>(display, kSmallWindow.x(), kSmallWindow.y(),
                                              kSmallWindow.width(), kSmallWindow.height(),
                                              kSmall & 0xFFFFFF);
        QProcessEnvironment environment = rig->environment();
        environment.insert("HOME", home->path());
        environment.insert("TMPDIR", home->filePath("tmp"));
        app = std::make_unique<e2e::QuorvelProcess>(environment);
    }
    static void TearDownTestSuite() {
        app.reset();
        small.reset();
        right.reset();
        left.reset();
        rig.reset();
        home.reset();
    }

    void SetUp() override {
        if (!rig) GTEST_SKIP() << "DISPLAY is not set: no X server for these tests";
        if (!rig->started() || !rig->hasTwoDisplays()) {
            GTEST_SKIP() << "the rig could not start Xorg with two displays: "
                         << rig->startOutput();
        }
        if (!QFile::exists(QString::fromStdString((e2e::kBundle / "libscreengrab.so").string()))) {
            GTEST_SKIP() << "the bundle has no capture library";
        }
        ASSERT_TRUE(left->valid() && right->valid() && small->valid());
        ASSERT_TRUE(app->waitForOutput("[Main] Screenrostering initialized", 1))
            << app->output() << app->errors();
    }

    static const std::string& output() { return app->output(); }

    static void xdotool(const QStringList& arguments) {
        ASSERT_TRUE(rig->run("xdotool", arguments).has_value())
            << arguments.join(' ').toStdString();
    }

    // A drag as a hand makes it: press, moves a little apart, release.
    static void drag(QPoint from, QPoint to, int button = 1) {
        QStringList arguments{
            "mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.05",
            "mousedown", QString::number(button)};
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = from + (to - from) * step / 10;
            arguments << "mousemove" << QString::number(at.x()) << QString::number(at.y())
                      << "sleep"
                      << "0.02";
        }
        arguments << "mouseup" << QString::number(button);
        xdotool(arguments);
    }

    // Presses the hotkey and waits until every overlay has entered the mode it starts
    // and has its first list of windows.
    static void enterMode(const QString& keys, const std::string& entered) {
        const std::size_t before = occurrences(output(), entered);
        const std::size_t cached = occurrences(output(), kCached);
        xdotool({"key", keys});
        ASSERT_TRUE(app->waitForOutput(entered, before + kOverlays)) << output();
        ASSERT_TRUE(app->waitForOutput(kCached, cached + kOverlays)) << output();
    }

    // The path of the next file saved with that log line.
    static std::string waitForSave(const std::string& line, std::size_t before) {
        if (!app->waitForOutput(line, before + 1)) return {};
        const std::string& log = output();
        std::size_t at = 0;
        for (std::size_t i = 0; i <= before; ++i) at = log.find(line, at) + line.size();
        return log.substr(at, log.find('\n', at) - at);
    }

    static std::size_t pngCount() {
        int count = 0;
        for (const char* folder : {"Pictures/Quorvel", "Documents/Quorvel", "tmp/Quorvel"}) {
            count += QDir(home->filePath(folder)).entryList({"*.png"}, QDir::Files).size();
        }
        return static_cast<std::size_t>(count);
    }

    // A drag of the draw tool makes a stroke: the tool is the draw tool.
    static bool drawToolWorks(QPoint from, QPoint to) {
        const std::size_t before = occurrences(output(), kDrawStart);
        drag(from, to);
        return eventually([before] { return occurrences(output(), kDrawStart) > before; }, 3000);
    }

    static inline std::unique_ptr<XRig> rig;
    static inline std::unique_ptr<QTemporaryDir> home;
    static inline std::unique_ptr<ProbeWindow> left;
    static inline std::unique_ptr<ProbeWindow> right;
    static inline std::unique_ptr<ProbeWindow> small;
    static inline std::unique_ptr<e2e::QuorvelProcess> app;
};

TEST_F(SelectionEndToEnd, DraggedRegionIsSavedWithoutTheDrawingAndRepeatedWithIt) {
    ASSERT_TRUE(eventually([] { return rig->windowsNamed(kToolbar).size() == 1; }));
    // The toolbar settles at its place after start-up; a click that came too early
    // is repeated. Draw is the second button.
    bool drawing = false;
    for (int attempt = 0; attempt < 5 && !drawing; ++attempt) {
        const auto toolbar = rig->geometry(rig->windowsNamed(kToolbar).front());
        ASSERT_TRUE(toolbar.has_value());
        rig->click(toolbar->x + 8 + 32 + 4 + 14, toolbar->y + toolbar->height / 2);
        QThread::msleep(500);
        drawing = drawToolWorks({150, 200}, {350, 200});
    }
    ASSERT_TRUE(drawing) << output();

    enterMode("ctrl+alt+shift+2", kSelecting);
    const std::size_t saved = occurrences(output(), kRegionSaved);
    drag({100, 100}, {400, 300});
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
    xdotool({"mousemove", QString::number(inside.x() - 20), QString::number(inside.y()), "sleep",
             "0.1", "mousemove", QString::number(inside.x()), QString::number(inside.y()), "sleep",
             "0.1", "click", "1"});
    const std::string path = waitForSave(kWindowSaved, saved);
    ASSERT_FALSE(path.empty()) << output();
    const QImage window(QString::fromStdString(path));
    ASSERT_EQ(window.size(), kSmallWindow.size());
    EXPECT_EQ(pixelsOtherThan(window, kSmall), 0);
}

TEST_F(SelectionEndToEnd, RegionAcrossBothDisplaysHasBothDisplaysPixels) {
    enterMode("ctrl+alt+shift+2", kSelecting);
    const std::size_t saved = occurrences(output(), kRegionSaved);
    drag({1820, 400}, {2020, 500});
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
    left->setColour(kFirst & 0xFFFFFF);
    QThread::msleep(300);  // the compositor shows it
    enterMode("ctrl+alt+shift+5", kFreezing);
    left->setColour(kSecond & 0xFFFFFF);
    const std::size_t saved = occurrences(output(), kFrozenSaved);
    drag({100, 100}, {400, 300});
    const std::string path = waitForSave(kFrozenSaved, saved);
    left->setColour(kLeft & 0xFFFFFF);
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

}  // namespace
