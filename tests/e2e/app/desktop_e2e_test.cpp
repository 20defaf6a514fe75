// The application on a desktop as users have it: the overlays, the toolbar, the
// keyboard and the captures under the window manager the rig runs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "desktop_session.h"
#include "root_stacking.h"

namespace desktop_e2e {
namespace {

// Adds nothing to DesktopSession; every helper and window these tests use comes from it.
class DesktopEndToEnd : public DesktopSession {};

TEST_F(DesktopEndToEnd, EachOverlayCoversItsDisplayOutsideTheWindowManager) {
    // Some desktops set the displays up their own way (mutter gives the second one
    // its preferred mode).
    const auto coversItsDisplay = [](const QString& overlay, int display) {
        const QString monitors = rig->run("xrandr", {"--listactivemonitors"}).value_or("");
        // Matches a line such as " 1: +name 1024/271x768/203+1920+0", keeping width, height, x and
        // y in pixels and skipping the physical sizes after the slashes; that line gives
        // Geometry{1920, 0, 1024, 768}.
        const QRegularExpressionMatch area =
            QRegularExpression(
                QString(" %1: \\S+ (\\d+)/\\d+x(\\d+)/\\d+\\+(\\d+)\\+(\\d+)").arg(display))
                .match(monitors);
        // The monitor list is read anew on each poll, so a desktop that changes a mode after
        // start-up is matched once it settles.
        return area.hasMatch() &&
               rig->geometry(windowNamed(overlay)) ==
                   XRig::Geometry{area.captured(3).toInt(), area.captured(4).toInt(),
                                  area.captured(1).toInt(), area.captured(2).toInt()};
    };
    EXPECT_TRUE(eventually([&] { return coversItsDisplay(kFirstOverlay, 0); }));
    EXPECT_TRUE(eventually([&] { return coversItsDisplay(kSecondOverlay, 1); }));
    // Neither framed nor listed in task bars, pagers and switchers.
    const QString clients = rig->run("xprop", {"-root", "_NET_CLIENT_LIST"}).value_or("");
    for (const QString& title : {kFirstOverlay, kSecondOverlay, kToolbar}) {
        SCOPED_TRACE(title.toStdString());
        // A parent that is the root means no manager has put the window inside a frame.
        const QString tree = rig->windowInfo(windowNamed(title), {"-tree"}).value_or("");
        EXPECT_TRUE(tree.contains(QRegularExpression("Parent window id: 0x[0-9a-f]+ \\(the root")))
            << tree.toStdString();
        // The id is written in the lowercase hex form xprop prints, so its absence from the list
        // shows the manager does not manage the window.
        EXPECT_FALSE(clients.contains("0x" + QString::number(idOf(title), 16)))
            << clients.toStdString();
    }
    // On every workspace.
    const QString workspaces = rig->run("xdotool", {"get_num_desktops"}).value_or("1").trimmed();
    // When the query fails, it counts as one workspace and the workspace checks are skipped.
    if (workspaces.toInt() >= 2) {
        xdotool({"set_desktop", "1"});
        EXPECT_TRUE(eventually([] { return onWorkspace("1"); }));
        for (const QString& title : {kFirstOverlay, kToolbar}) {
            // Xwininfo reports IsViewable only when the window and all its ancestors are mapped,
            // so the window still shows on workspace 1.
            EXPECT_TRUE(rig->windowInfo(windowNamed(title)).value_or("").contains("IsViewable"));
        }
        xdotool({"set_desktop", "0"});
        // Some managers keep the windows of other workspaces mapped: the window below
        // shows only once the manager is back on its workspace.
        ASSERT_TRUE(eventually([] { return onWorkspace("0"); }));
        // A manager may show the workspace's name above everything for a moment.
        RootStacking stacking(rig->display().toStdString());
        EXPECT_TRUE(eventually([&stacking] { return !stacking.isCovered(idOf(kToolbar)); }));
    }
}

TEST_F(DesktopEndToEnd, WithTheCursorToolClicksReachTheWindowBelowWhichTheManagerFocuses) {
    EXPECT_TRUE(clickReachesBelow()) << output();
    if (hasWindowManager()) {
        // Focus is checked only when a manager runs, since giving a clicked window the keys is the
        // manager's job.
        EXPECT_TRUE(eventually([] { return below->hasKeyboardFocus(); }));
    }
    // The manager raised the clicked window; the program's windows went back above it.
    EXPECT_TRUE(eventually([] { return keptAbove(*below); }));
}

TEST_F(DesktopEndToEnd, AfterAStrokeTheToolbarTakesClicksAndTheTextFieldTakesKeys) {
    ASSERT_TRUE(drawsWithTheDrawTool({300, 700}, {700, 700})) << output();
    ASSERT_TRUE(pickTool(kTextButton)) << output();
    // The text tool is used at 600,850; the border and text checks below look at small rectangles
    // around that point.
    rig->click(600, 850);
    // Typed once the field shows, as a person would.
    ASSERT_TRUE(eventually([] {
        // More than 20 blue pixels in 590..789 by 840..899 counts as the field having appeared.
        return pixelsIn(screen(), QRect(590, 840, 200, 60), isBlue) > 20;
    })) << "the text field's border";
    xdotool({"type", "Hello"});
    xdotool({"key", "Return"});

    const QImage shot = screenshot();
    ASSERT_FALSE(shot.isNull()) << output();
    // The stroke ran along y 700 from x 300 to x 700, so its middle is checked.
    EXPECT_TRUE(redNear(shot, {500, 700})) << "the stroke";
    EXPECT_GT(pixelsIn(shot, QRect(600, 840, 120, 50), isWhite), 20) << "the typed text";
    // The screenshot leaves the toolbar out: the window below shows there.
    const XRig::Geometry bar = toolbar();
    // The screenshot must show the window below at the toolbar's centre, where the toolbar stands
    // on screen.
    EXPECT_TRUE(near(shot.pixel(bar.x + bar.width / 2, bar.y + bar.height / 2), kBelowColour));
}

TEST_F(DesktopEndToEnd, EscapeAndCtrlZWorkAfterAStrokeAndTheCursorToolGivesTheKeysBack) {
    ASSERT_TRUE(drawsWithTheDrawTool({300, 1000}, {700, 1000})) << output();
    xdotool({"key", "ctrl+z"});
    EXPECT_TRUE(eventually([] {
        const QImage shot = screenshot();
        // The new stroke at y 1000 must be gone while a stroke at y 700, drawn earlier in the same
        // application, stays, so undo takes away only the last stroke.
        return !redNear(shot, {500, 1000}) && redNear(shot, {500, 700});
    })) << "Ctrl+Z should take the last stroke away";
    xdotool({"key", "ctrl+shift+z"});
    EXPECT_TRUE(eventually([] {
        return redNear(screenshot(), {500, 1000});
    })) << "Ctrl+Shift+Z should bring it back";

    ASSERT_TRUE(escapeToTheCursorTool()) << output();
    EXPECT_TRUE(clickReachesBelow());
    // Presses that arrived earlier are discarded, so only the key sent below is counted.
    below->takeKeyPresses();
    const QPoint at = belowPoint();
    // The pointer is moved over the window below before the key, so the key is typed with the
    // pointer there.
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "key", "a"});
    EXPECT_TRUE(eventually([] { return below->takeKeyPresses() > 0; }))
        << "the window below should get the keys back";
}

TEST_F(DesktopEndToEnd, AWindowOpenedOverTheToolbarGoesBelowIt) {
    const XRig::Geometry bar = toolbar();
    // The requested area is the toolbar grown by 20 on every side, so the new window would cover
    // it whole.
    DesktopClient over(rig->display().toStdString(),
                       {bar.x - 20, bar.y - 20, bar.width + 40, bar.height + 40}, 0x20a040);
    ASSERT_TRUE(eventually([&over] { return over.shownArea().has_value(); }));
    EXPECT_TRUE(eventually([&over] { return keptAbove(over); }));
    // Drawing and then leaving the draw tool shows the program still works with that window in
    // place.
    EXPECT_TRUE(drawsWithTheDrawTool({300, 500}, {600, 500})) << output();
    EXPECT_TRUE(escapeToTheCursorTool()) << output();
}

TEST_F(DesktopEndToEnd, AFullScreenWindowStaysBelowTheToolbarAndTheOverlays) {
    // Without a manager to make it full-screen, the window keeps the 800x600 it asks for.
    DesktopClient fullScreen(rig->display().toStdString(), {0, 0, 800, 600}, 0xa04020, true);
    ASSERT_TRUE(eventually([&fullScreen] { return fullScreen.shownArea().has_value(); }));
    EXPECT_TRUE(eventually([&fullScreen] { return keptAbove(fullScreen); }));
    EXPECT_TRUE(drawsWithTheDrawTool({300, 400}, {600, 400})) << output();
    EXPECT_TRUE(escapeToTheCursorTool()) << output();
}

TEST_F(DesktopEndToEnd, DraggingTheToolbarByItsBackgroundMovesIt) {
    const XRig::Geometry before = toolbar();
    // Three pixels in from the left edge at mid-height is the toolbar's background, before the
    // first button's content, so the press drags the toolbar instead of clicking a button.
    const QPoint from(before.x + 3, before.y + before.height / 2);
    xdotool(dragArguments({from, from + QPoint(200, 100)}));
    EXPECT_TRUE(eventually([&before] {
        const XRig::Geometry now = toolbar();
        // The toolbar must move by exactly the drag's offset, 200 right and 100 down.
        return now.x == before.x + 200 && now.y == before.y + 100;
    })) << output();
}

TEST_F(DesktopEndToEnd, CtrlAltShift2AndAClickSaveTheWindowBelowWithoutTheToolbar) {
    const std::size_t choosing = occurrences(output(), kChoosing);
    const std::size_t saved = occurrences(output(), kWindowShotSaved);
    xdotool({"key", "ctrl+alt+shift+2"});
    ASSERT_TRUE(app->waitForOutput(kChoosing, choosing + 2)) << output();
    const QPoint at = belowPoint();
    // The two moves make the pointer travel onto the target before the click, instead of jumping
    // there.
    xdotool({"mousemove", QString::number(at.x() - 20), QString::number(at.y()), "mousemove",
             QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(app->waitForOutput(kWindowShotSaved, saved + 1)) << output();

    const std::string& log = output();
    // Rfind takes the newest save line, so the path is from this capture; it runs to the end of
    // that line.
    const std::size_t start = log.rfind(kWindowShotSaved) + kWindowShotSaved.size();
    const QImage window(QString::fromStdString(log.substr(start, log.find('\n', start) - start)));
    // The window below fills the first display; the manager's frame, if any, starts
    // at its corner.
    ASSERT_GE(window.width(), 1920);
    ASSERT_GE(window.height(), 1000);
    const XRig::Geometry bar = toolbar();
    // The toolbar's screen centre is used directly as a point of the picture, since the picture
    // starts at the display's corner.
    EXPECT_TRUE(near(window.pixel(bar.x + bar.width / 2, bar.y + bar.height / 2), kBelowColour))
        << "the toolbar is in the picture";
}

TEST_F(DesktopEndToEnd, ARecordingsFirstFrameLeavesTheToolbarOut) {
    const std::size_t choosing = occurrences(output(), kChoosing);
    const std::size_t started = occurrences(output(), kRecordingStarted);
    const std::size_t saved = occurrences(output(), kRecordingSaved);
    xdotool({"key", "ctrl+alt+shift+3"});
    ASSERT_TRUE(app->waitForOutput(kChoosing, choosing + 2)) << output();
    const XRig::Geometry bar = toolbar();
    // The region reaches 100 pixels left of the toolbar and 40 above it, clamped at 0, and ends
    // 100 past its right and bottom edges, so it holds the whole toolbar.
    const QPoint from(std::max(0, bar.x - 100), std::max(0, bar.y - 40));
    const QPoint to(bar.x + bar.width + 100, bar.y + bar.height + 100);
    xdotool(dragArguments({from, to}));
    ASSERT_TRUE(app->waitForOutput(kRecordingStarted, started + 1)) << output();
    // The same key a second time ends the recording and saves the video.
    xdotool({"key", "ctrl+alt+shift+3"});
    ASSERT_TRUE(app->waitForOutput(kRecordingSaved, saved + 1)) << output();

    const std::string& log = output();
    const std::size_t at = log.rfind(kRecordingSaved) + kRecordingSaved.size();
    const QString video = QString::fromStdString(log.substr(at, log.find('\n', at) - at));
    const QString frame = home->filePath("first.png");
    // If ffmpeg fails, the frame image is null and the assertion below reports the video's path.
    QProcess::execute("ffmpeg", {"-v", "error", "-y", "-i", video, "-frames:v", "1", frame});
    const QImage first(frame);
    ASSERT_FALSE(first.isNull()) << video.toStdString();
    // Subtracting the region's corner turns the toolbar's screen centre into video coordinates: a
    // toolbar at 500,20 of 400x40 with `from` at 400,0 gives 300,40.
    const QPoint middle = QPoint(bar.x + bar.width / 2, bar.y + bar.height / 2) - from;
    EXPECT_TRUE(near(first.pixel(middle), kBelowColour))
        << "the toolbar is in the video: " << std::hex << first.pixel(middle);
}

TEST_F(DesktopEndToEnd, TheFfmpegDialogOpensAboveTheOverlaysAndTakesKeys) {
    // The program again, now without FFmpeg: the recording key asks for it.
    app.reset();
    // The process is stopped before ffmpeg is removed, and the test stops if the file cannot be
    // removed.
    ASSERT_TRUE(QFile::remove(ffmpegOnPath()));
    app = std::make_unique<e2e::QuorvelProcess>(applicationEnvironment());
    ASSERT_TRUE(app->waitForOutput(kOverlayShown, 2)) << output();

    xdotool({"key", "ctrl+alt+shift+3"});
    ASSERT_TRUE(eventually([] { return !windowNamed(kDialogTitle).isEmpty(); })) << output();
    const unsigned long dialog = idOf(kDialogTitle);
    EXPECT_TRUE(eventually([dialog] {
        // xwininfo lists the root's children from the top down.
        const QString stacking = rig->run("xwininfo", {"-root", "-children"}).value_or("");
        // The trailing space keeps one id from matching as the start of a longer one, such as
        // 0x1a0000 inside 0x1a00003.
        const auto placeOf = [&stacking](unsigned long window) {
            return stacking.indexOf("0x" + QString::number(window, 16) + " ");
        };
        // A smaller place in the list is higher, so the dialog must lie above the window below and
        // above both the first overlay and the toolbar.
        return below->isBelow(dialog) && placeOf(dialog) >= 0 &&
               placeOf(dialog) < placeOf(idOf(kFirstOverlay)) &&
               placeOf(dialog) < placeOf(idOf(kToolbar));
    }));
    // The keys go to the dialog wherever the pointer is.
    const QPoint away = belowPoint();
    xdotool({"mousemove", QString::number(away.x()), QString::number(away.y())});
    // Escape must close the dialog while the pointer rests over the window below.
    xdotool({"key", "Escape"});
    EXPECT_TRUE(eventually([] { return windowNamed(kDialogTitle).isEmpty(); })) << output();
}

}  // namespace
}  // namespace desktop_e2e
