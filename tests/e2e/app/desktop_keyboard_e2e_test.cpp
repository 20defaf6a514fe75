// The keyboard on a desktop as users have it: Quorvel takes it only while it needs
// keys and then hands it back to the window the user had, or lets the window manager
// choose when that window is gone; the manager's own activations keep working.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <memory>
#include <utility>

#include "desktop_session.h"

namespace desktop_e2e {
namespace {

class DesktopKeyboard : public DesktopSession {
  protected:
    // A typed key reaches the client, the first one pressed: the pointer rests on
    // the client, as it would where keys follow the pointer (not where the clicks of
    // the session land, so that their moves stay moves).
    static bool firstKeyReaches(DesktopClient& client) {
        const DesktopClient::Area area = client.shownArea().value_or(DesktopClient::Area{});
        xdotool({"mousemove", QString::number(area.x + area.width / 3),
                 QString::number(area.y + area.height * 2 / 3)});
        client.takeKeyPresses();
        xdotool({"key", "a"});
        return eventually([&client] { return client.takeKeyPresses() > 0; });
    }

    // Under a window manager the client is the focused window again; without one the
    // keys follow the pointer. Either way the next typed key reaches it.
    static void expectKeysWith(DesktopClient& client) {
        if (hasWindowManager()) {
            EXPECT_TRUE(eventually([&client] { return client.hasKeyboardFocus(); }))
                << "the manager's window should have the keyboard";
        }
        EXPECT_TRUE(firstKeyReaches(client)) << output();
    }

    // A window the user had before: clicked, so that a manager focuses it.
    static std::unique_ptr<DesktopClient> clickedWindow(DesktopClient::Area area,
                                                        unsigned long colour,
                                                        bool fullScreen = false) {
        auto client =
            std::make_unique<DesktopClient>(rig->display().toStdString(), area, colour, fullScreen);
        if (!eventually([&client] { return client->shownArea().has_value(); })) return client;
        const DesktopClient::Area shown = *client->shownArea();
        rig->click(shown.x + shown.width / 4, shown.y + shown.height * 3 / 4);
        if (hasWindowManager()) eventually([&client] { return client->hasKeyboardFocus(); });
        return client;
    }

    static bool pickTheTextTool() { return pickTool(kTextButton); }
    static bool pickCursorTool() { return e2e::selectTool(*rig, *app, e2e::kCursorButton, false); }

    // Ctrl+Alt+Shift+3 and a region dragged; true once the recording runs.
    static bool recordsARegion() {
        const std::size_t choosing = occurrences(output(), kChoosing);
        const std::size_t started = occurrences(output(), kRecordingStarted);
        xdotool({"key", "ctrl+alt+shift+3"});
        if (!app->waitForOutput(kChoosing, choosing + 2)) return false;
        xdotool(dragArguments({{200, 200}, {600, 500}}));
        return app->waitForOutput(kRecordingStarted, started + 1);
    }

    static void restartApplication() {
        app.reset();
        app = std::make_unique<e2e::QuorvelProcess>(applicationEnvironment());
        ASSERT_TRUE(app->waitForOutput(kOverlayShown, 2)) << output();
        ASSERT_TRUE(eventually([] { return rig->windowsNamed(kToolbar).size() == 1; }));
    }
};

TEST_F(DesktopKeyboard, AnotherProgramActivatingAWindowGetsItTheKeysFromTheTextTool) {
    if (!hasWindowManager()) GTEST_SKIP() << "no window manager to activate windows";
    DesktopClient other(rig->display().toStdString(), {1200, 150, 500, 300}, 0x40a060);
    ASSERT_TRUE(eventually([&other] { return other.shownArea().has_value(); }));
    const std::pair<const char*, std::function<void()>> activations[] = {
        // A task bar or a switcher.
        {"xdotool windowactivate",
         [&other] {
             xdotool({"windowactivate", QString::number(other.id())});
         }},
        {"an old tool (wmctrl -a)", [&other] { other.requestActivation(); }},
    };
    for (const auto& [name, activate] : activations) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(clickReachesBelow());
        ASSERT_TRUE(pickTheTextTool()) << output();
        // A text begun: the press on the overlay is an event the manager never sees.
        rig->click(300, 900);
        activate();
        expectKeysWith(other);
        EXPECT_TRUE(pickCursorTool()) << output();
    }
}

TEST_F(DesktopKeyboard, WhenTheWindowWithTheKeysClosesUnderTheTextToolTheNextOneGetsThem) {
    std::unique_ptr<DesktopClient> other = clickedWindow({1200, 150, 500, 300}, 0x40a060);
    ASSERT_TRUE(other->shownArea().has_value());
    ASSERT_TRUE(pickTheTextTool()) << output();
    other.reset();
    ASSERT_TRUE(pickCursorTool()) << output();
    expectKeysWith(*below);
}

TEST_F(DesktopKeyboard, AfterAToolOverAClosedFullScreenWindowClicksAndTheFirstKeyCount) {
    std::unique_ptr<DesktopClient> fullScreen =
        clickedWindow({0, 0, 800, 600}, 0xa04020, /*fullScreen=*/true);
    ASSERT_TRUE(fullScreen->shownArea().has_value());
    ASSERT_TRUE(pickTool(kDrawButton)) << output();
    ASSERT_TRUE(escapeToTheCursorTool()) << output();
    fullScreen.reset();
    expectKeysWith(*below);

    ASSERT_TRUE(clickReachesBelow());
    expectKeysWith(*below);

    const std::size_t choosing = occurrences(output(), kChoosing);
    xdotool({"key", "ctrl+alt+shift+2"});
    ASSERT_TRUE(app->waitForOutput(kChoosing, choosing + 2)) << output();
    ASSERT_TRUE(escapeToTheCursorTool()) << output();
    expectKeysWith(*below);
}

TEST_F(DesktopKeyboard, ARecordingKeepsTheKeysUntilEscapeStopsItThenGivesThemBack) {
    ASSERT_TRUE(clickReachesBelow());
    ASSERT_TRUE(recordsARegion()) << output();
    // Wherever the pointer is, Escape reaches Quorvel while it records.
    const std::size_t saved = occurrences(output(), kRecordingSaved);
    const QPoint at = belowPoint();
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "key", "Escape"});
    ASSERT_TRUE(app->waitForOutput(kRecordingSaved, saved + 1)) << output();
    expectKeysWith(*below);
}

TEST_F(DesktopKeyboard, DuringARecordingAClickedWindowGetsTheKeys) {
    if (!hasWindowManager()) GTEST_SKIP() << "without a window manager a click moves no keys";
    // i3 focuses nothing when the clicked window is the one it last focused itself.
    if (desktop() == "i3") GTEST_SKIP() << "not yet on i3: the click would have to be watched";
    ASSERT_TRUE(recordsARegion()) << output();
    ASSERT_TRUE(clickReachesBelow());
    expectKeysWith(*below);
    const std::size_t saved = occurrences(output(), kRecordingSaved);
    xdotool({"key", "ctrl+alt+shift+3"});
    ASSERT_TRUE(app->waitForOutput(kRecordingSaved, saved + 1)) << output();
}

TEST_F(DesktopKeyboard, ClosingTheFfmpegDialogGivesTheKeysBack) {
    ASSERT_TRUE(QFile::remove(ffmpegOnPath()));
    restartApplication();
    const std::pair<const char*, std::function<void()>> closings[] = {
        {"Escape",
         [] {
             xdotool({"key", "Escape"});
         }},
        {"Enter",
         [] {
             xdotool({"key", "Return"});
         }},
        {"OK",
         [] {
             // OK stands left of "Download FFmpeg" in the dialog's bottom row.
             const XRig::Geometry dialog = geometryOf(kDialogTitle);
             rig->click(dialog.x + dialog.width - 197, dialog.y + dialog.height - 24);
         }},
    };
    for (const auto& [name, close] : closings) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(clickReachesBelow());
        xdotool({"key", "ctrl+alt+shift+3"});
        ASSERT_TRUE(eventually([] { return !windowNamed(kDialogTitle).isEmpty(); })) << output();
        close();
        ASSERT_TRUE(eventually([] { return windowNamed(kDialogTitle).isEmpty(); })) << output();
        expectKeysWith(*below);
    }
}

// Last: each ends the program.
TEST_F(DesktopKeyboard, TheProgramsEndUnderTheTextToolGivesTheKeysBack) {
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"SIGTERM", [] { app->terminate(); }},
        {"Exit",
         [] {
             // The last button of the toolbar's row.
             const XRig::Geometry bar = toolbar();
             rig->click(bar.x + bar.width - 8 - 20, bar.y + bar.height / 2);
         }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        restartApplication();
        ASSERT_TRUE(clickReachesBelow());
        ASSERT_TRUE(pickTheTextTool()) << output();
        end();
        ASSERT_EQ(app->waitForExit(), 0) << output();
        expectKeysWith(*below);
    }
}

}  // namespace
}  // namespace desktop_e2e
