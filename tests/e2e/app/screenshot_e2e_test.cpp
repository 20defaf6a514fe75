// Screenshots of the running application on a private virtual X server with two
// displays: the hotkeys pressed with XTest, the PNG files checked on disk.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture_session.h"

namespace {

using e2e::eventually;
using e2e::isWhite;
using e2e::kDrawStart;
using e2e::kTextButton;
using e2e::kToolbar;
using e2e::occurrences;
using e2e::pixelsIn;
using e2e::redNear;

const std::string kSaved = "[ToolbarWindow] Screenshot saved: ";
const std::string kTakesTheMouse = " mouse passthrough to false";
constexpr int kOverlays = 2;
constexpr int kVirtualWidth = 1920 + 1024;
constexpr int kVirtualHeight = 1080;
// The probe's own colour (its background pixel 0x3050a0).
constexpr QRgb kProbe = 0xFF3050A0;

// The whole virtual screen under the overlays is one probe window.
class ScreenshotEndToEnd : public e2e::CaptureSession {
  protected:
    static void SetUpTestSuite() {
        startSession({{QRect(0, 0, kVirtualWidth, kVirtualHeight), kProbe}});
    }

    static ProbeWindow& probe() { return *probes.front(); }

    // Presses the hotkey and returns the path of the file it saved.
    static std::string pressAndWaitForSave(const QString& keys) {
        const std::size_t before = occurrences(output(), kSaved);
        rig->run("xdotool", {"key", keys});
        return waitForSave(kSaved, before);
    }
};

TEST_F(ScreenshotEndToEnd, CtrlAltShift1SavesTheWholeScreenWithTheDrawingAndWithoutTheToolbar) {
    ASSERT_TRUE(drawWithTheDrawTool({400, 450}, {800, 450})) << output();
    dragThrough({2100, 300}, {2700, 600});
    ASSERT_TRUE(eventually([] { return occurrences(output(), kDrawStart) >= 2; }, 5000));

    const std::string path = pressAndWaitForSave("ctrl+alt+shift+1");
    ASSERT_FALSE(path.empty()) << output();
    const QString folder = home->filePath("Pictures/Quorvel");
    const QStringList files = pngsIn(folder);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QDir(folder).filePath(files.front()).toStdString(), path);
    EXPECT_TRUE(QRegularExpression(
                    R"(^quorvel_screenshot_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}(\d{3})?\.png$)")
                    .match(files.front())
                    .hasMatch())
        << files.front().toStdString();

    const QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.size(), QSize(kVirtualWidth, kVirtualHeight));
    for (const QPoint point : {QPoint(450, 450), QPoint(600, 450), QPoint(750, 450)}) {
        EXPECT_TRUE(redNear(image, point)) << point.x() << "," << point.y();
    }
    // The stroke on the second display, at its place there (its smoothed end stops
    // a little short of the last pointer position, as on the screen).
    for (const QPoint point : {QPoint(2160, 330), QPoint(2400, 450), QPoint(2600, 550)}) {
        EXPECT_TRUE(redNear(image, point)) << point.x() << "," << point.y();
    }
    // Neither the toolbar nor the overlays: the probe's own pixels where they are.
    const auto toolbar = rig->geometry(rig->windowsNamed(kToolbar).front());
    ASSERT_TRUE(toolbar.has_value());
    for (const QPoint point :
         {QPoint(toolbar->x + toolbar->width / 2, toolbar->y + toolbar->height / 2),
          QPoint(toolbar->x + 3, toolbar->y + 3), QPoint(1000, 800), QPoint(2500, 700)}) {
        EXPECT_EQ(image.pixel(point), kProbe) << point.x() << "," << point.y();
    }
}

TEST_F(ScreenshotEndToEnd, CtrlAltShift4WithoutARegionSavesTheWholeScreen) {
    const std::string path = pressAndWaitForSave("ctrl+alt+shift+4");
    ASSERT_FALSE(path.empty()) << output();
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(kVirtualWidth, kVirtualHeight));
}

TEST_F(ScreenshotEndToEnd, APicturesFolderThatCannotBeWrittenSendsTheFileToDocuments) {
    // Read-only; and since the tests may run as root, whom permissions do not stop,
    // a plain file stands where the Quorvel folder would be made.
    const QString pictures = home->filePath("Pictures");
    QDir(pictures).removeRecursively();
    QDir().mkpath(pictures);
    QFile blocker(pictures + "/Quorvel");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile::setPermissions(pictures, QFile::ReadOwner | QFile::ExeOwner);

    const std::string path = pressAndWaitForSave("ctrl+alt+shift+1");
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath(),
              home->filePath("Documents/Quorvel"));
    EXPECT_EQ(pngsIn(home->filePath("Documents/Quorvel")).size(), 1);
    QFile::setPermissions(pictures, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ScreenshotEndToEnd, EscapeWithNothingActiveSelectsTheCursorSoClicksReachTheProbe) {
    // The draw tool is still selected: a press lands on the overlay (it draws), so
    // not on the probe.
    probe().takeButtonPresses();
    ASSERT_TRUE(drawToolWorks({1500, 900}, {1600, 900})) << output();
    ASSERT_EQ(probe().takeButtonPresses(), 0);

    // The keyboard follows the pointer, which rests on the first overlay.
    xdotool({"key", "Escape"});
    // Each click a pixel further: a move to where the pointer already is never ends.
    int x = 1500;
    EXPECT_TRUE(eventually(
        [&x] {
            rig->click(++x, 900);
            return eventually([] { return probe().takeButtonPresses() > 0; }, 500);
        },
        5000));
}

TEST_F(ScreenshotEndToEnd, TypedTextIsInTheScreenshotWhereItWasPlaced) {
    const QRect textArea(700, 700, 120, 40);
    const std::size_t taken = occurrences(output(), kTakesTheMouse);
    ASSERT_TRUE(clickToolButton(kTextButton));
    // The text tool is on once the overlays take the mouse.
    ASSERT_TRUE(app->waitForOutput(kTakesTheMouse, taken + kOverlays)) << output();
    rig->click(700, 700);
    xdotool({"type", "Hello"});
    xdotool({"key", "Return"});
    // The user sees the placed text before taking the screenshot.
    ASSERT_TRUE(eventually([&] { return pixelsIn(grabScreen(), textArea, isWhite) > 20; }));

    const std::string path = pressAndWaitForSave("ctrl+alt+shift+1");
    ASSERT_FALSE(path.empty()) << output();
    const QImage image(QString::fromStdString(path));
    EXPECT_GT(pixelsIn(image, textArea, isWhite), 20) << "the letters";
    EXPECT_NE(image.pixel(702, 702), kProbe) << "the text's dark box over the probe";
    EXPECT_EQ(image.pixel(690, 690), kProbe) << "nothing above and left of the click";
}

// Thirty presses at once, at xdotool's pace of one each 12 ms (a release and a press
// within the same millisecond would be the server's auto-repeat, not a press): each
// comes while the shots before it are still being saved. Thirty whole files, each
// under its own name.
TEST_F(ScreenshotEndToEnd, ThirtyPressesAtOnceGiveThirtyCompletePngsWithThirtyNames) {
    constexpr int kPresses = 30;
    const std::size_t before = occurrences(output(), kSaved);
    QStringList arguments{"key"};
    for (int i = 0; i < kPresses; ++i) arguments << "ctrl+alt+shift+1";
    xdotool(arguments);

    std::set<std::string> paths;
    for (int i = 0; i < kPresses; ++i) {
        const std::string path = waitForSave(kSaved, before + i);
        ASSERT_FALSE(path.empty()) << "only " << i << " saved\n" << output();
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), std::size_t{kPresses});
    for (const std::string& path : paths) {
        EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(kVirtualWidth, kVirtualHeight))
            << path;
    }
}

}  // namespace
