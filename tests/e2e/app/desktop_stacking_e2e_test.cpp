// Where the program's windows stand among other programs' windows on a desktop as
// users have it: above the window manager's windows and frames whatever the manager
// does, below menus, switchers and screen lockers that other programs map after
// them, and never in an endless fight with a program that wants the top.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>

#include "desktop_session.h"
#include "root_stacking.h"
#include "stacking_client_process.h"

namespace desktop_e2e {
namespace {

using e2e::StackingClientProcess;

const std::string kBackingOff = "Another program keeps coming above Quorvel's windows";

class DesktopStacking : public DesktopSession {
  protected:
    void SetUp() override {
        DesktopSession::SetUp();
        if (!IsSkipped()) stacking = std::make_unique<RootStacking>(rig->display().toStdString());
    }

    // Whether `window` stands above the toolbar and the overlays.
    bool aboveOurs(unsigned long window) {
        return stacking->isAbove(window, idOf(kToolbar)) &&
               stacking->isAbove(window, idOf(kFirstOverlay)) &&
               stacking->isAbove(window, idOf(kSecondOverlay));
    }
    bool belowOurs(unsigned long window) {
        return stacking->isAbove(idOf(kToolbar), window) &&
               stacking->isAbove(idOf(kFirstOverlay), window) &&
               stacking->isAbove(idOf(kSecondOverlay), window);
    }

    static QStringList placed(const QString& mode, const XRig::Geometry& area) {
        return {mode, QString::number(area.x), QString::number(area.y), QString::number(area.width),
                QString::number(area.height)};
    }

    // The root's children that came up since `before`.
    std::vector<unsigned long> shownSince(const std::vector<unsigned long>& before) {
        std::vector<unsigned long> fresh;
        for (const unsigned long window : stacking->shownChildren()) {
            if (std::ranges::find(before, window) == before.end()) fresh.push_back(window);
        }
        return fresh;
    }

    std::unique_ptr<RootStacking> stacking;
};

TEST_F(DesktopStacking, AMenuMappedOverTheToolbarStaysAboveItAndTakesTheClick) {
    const XRig::Geometry bar = toolbar();
    // Over the middle of the toolbar, as a menu opened by another program may be.
    StackingClientProcess menu(*rig, placed("popup", {bar.x + bar.width / 3, bar.y - 10,
                                                      bar.width / 3, bar.height + 200}));
    const unsigned long popup = menu.window();
    ASSERT_NE(popup, 0UL);
    EXPECT_TRUE(eventually([&] { return aboveOurs(popup); }));

    // Picking a tool restacks the program's windows: still below the menu.
    ASSERT_TRUE(pickTool(kDrawButton)) << output();
    EXPECT_TRUE(aboveOurs(popup));
    ASSERT_TRUE(escapeToTheCursorTool()) << output();
    EXPECT_TRUE(aboveOurs(popup));

    rig->click(bar.x + bar.width / 2, bar.y + bar.height / 2);
    EXPECT_TRUE(eventually([&menu] { return menu.output().find("press") != std::string::npos; }))
        << "the click on the menu went elsewhere";
}

TEST_F(DesktopStacking, AScreenLockerStaysAboveTheWindowsQuorvelMapsAfterIt) {
    StackingClientProcess locker(*rig, {"locker"});
    const unsigned long lock = locker.window();
    ASSERT_NE(lock, 0UL);
    ASSERT_TRUE(eventually([&] { return aboveOurs(lock); }));

    // The screenshot's "Saved:" message is a window of Quorvel's, mapped now.
    // After its first line, so that each line the test looks for starts after a
    // line break.
    const std::size_t logged = locker.output().size() - 1;
    const std::size_t saved = occurrences(output(), kShotSaved);
    xdotool({"key", "ctrl+alt+shift+1"});
    ASSERT_TRUE(app->waitForOutput(kShotSaved, saved + 1)) << output();
    const QString pid = QString::number(app->processId());
    QString message;
    ASSERT_TRUE(eventually([&] {
        const QRegularExpressionMatch mapped =
            QRegularExpression("\nmap (\\d+) " + pid + "\n")
                .match(QString::fromStdString(locker.output().substr(logged)));
        message = mapped.captured(1);
        return mapped.hasMatch();
    })) << locker.output()
        << output();
    // What the locker saw until the message went: on top while it showed.
    const std::string unmapped = "unmap " + message.toStdString() + "\n";
    ASSERT_TRUE(eventually([&] { return locker.output().find(unmapped) != std::string::npos; }))
        << locker.output();
    const std::string seen = locker.output().substr(0, locker.output().find(unmapped));
    const std::size_t top = seen.rfind("\ntop\n"), covered = seen.rfind("\ncovered\n");
    EXPECT_TRUE(top != std::string::npos && (covered == std::string::npos || covered < top))
        << locker.output();
    EXPECT_TRUE(aboveOurs(lock));
}

TEST_F(DesktopStacking, AProgramThatFightsForTheTopGetsABoundedNumberOfRestacks) {
    const XRig::Geometry bar = toolbar();
    const std::size_t toldBefore = occurrences(output(), kBackingOff);
    StackingClientProcess fighter(*rig, placed("fighter", {bar.x - 50, bar.y - 50, 500, 300}));
    const unsigned long window = fighter.window();
    ASSERT_NE(window, 0UL);
    if (!hasWindowManager()) {
        // Nothing stops the fighter raising itself: Quorvel backs off and says so.
        EXPECT_TRUE(app->waitForOutput(kBackingOff, toldBefore + 1)) << output();
    }
    // Once the other program stops, Quorvel's windows are back above it.
    fighter.say("calm");
    EXPECT_TRUE(eventually([&] { return belowOurs(window); })) << output();
    EXPECT_LE(occurrences(output(), kBackingOff), 1U) << output();
}

TEST_F(DesktopStacking, AfterI3RestartsInPlaceItsFramesStayBelowTheToolbar) {
    if (desktop() != "i3") GTEST_SKIP() << "i3 only";
    const unsigned long frame = stacking->topLevelOf(below->id());
    ASSERT_TRUE(rig->run("i3-msg", {"restart"}).has_value());
    // i3 frames its windows anew, outside the window manager's protocol as before.
    ASSERT_TRUE(eventually([&] {
        const unsigned long now = stacking->topLevelOf(below->id());
        return now != 0 && now != frame && below->shownArea().has_value();
    }));
    EXPECT_TRUE(eventually([] { return keptAbove(*below); }));
    EXPECT_TRUE(drawsWithTheDrawTool({300, 500}, {600, 500})) << output();
    EXPECT_TRUE(escapeToTheCursorTool()) << output();
}

// It switches the second display off and on again, and leaves the toolbar on the first.
TEST_F(DesktopStacking, TheToolbarOfADisplaySwitchedOffMovesOntoTheNearestDisplay) {
    const auto toolbarArea = [] { return rig->geometry(windowNamed(kToolbar)); };
    const std::optional<XRig::Geometry> bar = toolbarArea();
    ASSERT_TRUE(bar.has_value());
    const QPoint from(bar->x + 3, bar->y + bar->height / 2);
    xdotool(dragArguments({from, QPoint(2300, 400)}));
    ASSERT_TRUE(eventually([&] {
        const auto now = toolbarArea();
        return now && now->x >= 1920;
    })) << output();

    ASSERT_TRUE(rig->setSecondDisplay(false));
    EXPECT_TRUE(eventually([&] {
        const auto now = toolbarArea();
        return now && now->x >= 0 && now->y >= 0 && now->x + now->width <= 1920 &&
               now->y + now->height <= 1080;
    })) << "the toolbar stays outside every display";
    const std::string threeWindows = "Window update complete. Now have 3 total window(s)";
    const std::size_t updates = occurrences(output(), threeWindows);
    ASSERT_TRUE(rig->setSecondDisplay(true));
    // Off and on closer together than Quorvel waits for the displays to settle come
    // as one change that keeps the overlay; further apart, the overlay is made anew.
    EXPECT_TRUE(app->waitForOutput(threeWindows, updates + 1)) << output();
    EXPECT_TRUE(eventually([] {
        const QString overlay = windowNamed(kSecondOverlay);
        const auto info = rig->windowInfo(overlay);
        return info && info->contains("IsViewable") &&
               rig->geometry(overlay) == XRig::Geometry{1920, 0, 1024, 768};
    })) << output();
}

TEST_F(DesktopStacking, OpenboxsRootMenuAndSwitcherComeAboveTheToolbarAndTheOverlays) {
    if (desktop() != "openbox") GTEST_SKIP() << "openbox only";
    // Does what opens the manager's window and closes it again; true when what
    // came up stood above the program's windows.
    const auto opensAboveOurs = [this](const QStringList& open, const QStringList& close) {
        const std::vector<unsigned long> before = stacking->shownChildren();
        xdotool(open);
        const bool above = eventually([&] {
            const std::vector<unsigned long> opened = shownSince(before);
            return !opened.empty() &&
                   std::ranges::all_of(opened, [&](unsigned long w) { return aboveOurs(w); });
        });
        xdotool(close);
        EXPECT_TRUE(eventually([&] { return shownSince(before).empty(); }));
        return above;
    };
    // A right click on the bare desktop of the second display, through its overlay.
    EXPECT_TRUE(opensAboveOurs({"mousemove", "2400", "300", "click", "3"}, {"key", "Escape"}))
        << "the root menu is under the program's windows";
    EXPECT_TRUE(opensAboveOurs({"keydown", "alt", "key", "Tab"}, {"keyup", "alt"}))
        << "the switcher is under the program's windows";
}

}  // namespace
}  // namespace desktop_e2e
