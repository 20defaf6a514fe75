// The whole application on a private virtual X server with two displays, driven
// through the X input tools as a user would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "probe_window.h"
#include "quorvel_process.h"
#include "x_rig.h"

namespace {

using ::testing::HasSubstr;

using e2e::eventually;
using e2e::kBundle;
using e2e::kTimeoutMs;
using e2e::kToolbar;
using e2e::occurrences;
using e2e::QuorvelProcess;
const QString kFirstOverlay = "Secondary Window (Display 1)";
const QString kSecondOverlay = "Secondary Window (Display 2)";

// The lines of `text` that contain `part`, for failure messages.
std::string linesWith(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    std::string found;
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos) found += line + "\n";
    }
    return found;
}

// One run of the application for the whole suite; the tests follow one session in
// order, from start-up to Exit.
class ApplicationEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        rig = std::make_unique<XRig>();
        if (!rig->started() || !rig->hasTwoDisplays()) return;
        // Made before the application, so that its windows come above the probe.
        probe = std::make_unique<ProbeWindow>(rig->display().toStdString(), kProbeArea.x,
                                              kProbeArea.y, kProbeArea.width, kProbeArea.height);
        secondProbe = std::make_unique<ProbeWindow>(
            rig->display().toStdString(), kSecondProbeArea.x, kSecondProbeArea.y,
            kSecondProbeArea.width, kSecondProbeArea.height);
        quorvel = std::make_unique<QuorvelProcess>(rig->environment());
    }
    static void TearDownTestSuite() {
        quorvel.reset();
        secondProbe.reset();
        probe.reset();
        rig.reset();
    }

    void SetUp() override {
        if (!rig) GTEST_SKIP() << "DISPLAY is not set: no X server for these tests";
        if (!rig->started() || !rig->hasTwoDisplays()) {
            GTEST_SKIP() << "the rig could not start Xorg with two displays: "
                         << rig->startOutput();
        }
        ASSERT_TRUE(probe->valid());
    }

    static std::optional<XRig::Geometry> windowGeometry(const QString& title) {
        const QStringList ids = rig->windowsNamed(title);
        if (ids.size() != 1) return std::nullopt;
        return rig->geometry(ids.front());
    }

    static bool windowCovers(const QString& title, const XRig::Geometry& area) {
        return eventually([&] { return windowGeometry(title) == area; });
    }

    // Clicks near the middle of a probe; true when the probe received the press. Two
    // clicks in a row never land on the same pixel: xdotool's synchronous move waits
    // for a motion that never comes when the pointer is already there.
    static bool clickReaches(ProbeWindow& target, const XRig::Geometry& area) {
        static int clicks = 0;
        target.takeButtonPresses();
        rig->click(area.x + area.width / 2 + (clicks++ % 2) * 10, area.y + area.height / 2);
        return eventually([&target] { return target.takeButtonPresses() > 0; }, 2000);
    }
    static bool clickReachesProbe() { return clickReaches(*probe, kProbeArea); }
    static bool clickReachesSecondProbe() { return clickReaches(*secondProbe, kSecondProbeArea); }

    // Waits until the output holds `line` `count` times.
    static bool waitForOccurrences(const std::string& line, std::size_t count) {
        return eventually([&] { return occurrences(quorvel->output(), line) >= count; });
    }

    // Toolbar buttons by their place: the buttons sit 8 pixels inside the toolbar,
    // the Cursor button first (32 wide, then 4 of space) and Draw next; Exit last.
    static void clickToolbar(int fromLeft, bool fromRight = false) {
        const auto toolbar = windowGeometry(kToolbar);
        ASSERT_TRUE(toolbar.has_value());
        const int x = fromRight ? toolbar->x + toolbar->width - fromLeft : toolbar->x + fromLeft;
        rig->click(x, toolbar->y + toolbar->height / 2);
    }

    static constexpr XRig::Geometry kProbeArea{100, 100, 200, 150};
    // On the second display.
    static constexpr XRig::Geometry kSecondProbeArea{2100, 100, 200, 150};
    static inline std::unique_ptr<XRig> rig;
    static inline std::unique_ptr<ProbeWindow> probe;
    static inline std::unique_ptr<ProbeWindow> secondProbe;
    static inline std::unique_ptr<QuorvelProcess> quorvel;
};

TEST_F(ApplicationEndToEnd, StartsWithTheToolbarAndOneOverlayCoveringEachDisplay) {
    ASSERT_TRUE(quorvel->waitForOutput("[Main] Screenrostering initialized"))
        << quorvel->output() << quorvel->errors();

    const std::vector<std::string> startLines = {
        "[Main] Found 2 display(s) for multi-display support",
        ": 1920x1080 @ 96.0dpi [PRIMARY]",
        ": 1024x768 @ 96.0dpi",
        "[Main] Created drawing window: \"Secondary Window (Display 1)\" with size "
        "Size(1920.0, 1080.0)",
        "[Main] Created drawing window: \"Secondary Window (Display 2)\" with size "
        "Size(1024.0, 768.0)",
        "[Main] Window manager initialized with 3 window(s)",
        "[Main] Screenrostering initialized",
    };
    for (const auto& line : startLines) EXPECT_THAT(quorvel->output(), HasSubstr(line));

    EXPECT_TRUE(eventually([] { return rig->windowsNamed(kToolbar).size() == 1; }));
    EXPECT_TRUE(windowCovers(kFirstOverlay, {0, 0, 1920, 1080}))
        << "overlay 1 at " << windowGeometry(kFirstOverlay).value_or(XRig::Geometry{}).x;
    EXPECT_TRUE(windowCovers(kSecondOverlay, {1920, 0, 1024, 768}));
}

TEST_F(ApplicationEndToEnd, SecondDisplayOffRemovesItsOverlayAndOnAddsItBack) {
    const std::size_t refreshesBefore =
        occurrences(quorvel->output(), "[Main] Refreshed display list:");
    const std::string kTwoWindows = "[Main] Window update complete. Now have 2 total window(s)";
    const std::string kThreeWindows = "[Main] Window update complete. Now have 3 total window(s)";

    // A burst ending with the display off. On a busy machine the switches may come
    // farther apart than the debounce, so each may be a refresh of its own; the
    // display list ends with one display either way.
    ASSERT_TRUE(rig->setSecondDisplay(false));
    ASSERT_TRUE(rig->setSecondDisplay(true));
    ASSERT_TRUE(rig->setSecondDisplay(false));
    ASSERT_TRUE(eventually([&] {
        const std::string log = quorvel->output();
        const auto two = log.rfind(kTwoWindows);
        const auto three = log.rfind(kThreeWindows);
        return two != std::string::npos && (three == std::string::npos || two > three) &&
               rig->windowsNamed(kSecondOverlay).empty();
    })) << quorvel->output();
    const std::string afterOff = quorvel->output();
    EXPECT_GE(occurrences(afterOff, "[Main] Refreshed display list:"), refreshesBefore + 1);
    for (const auto* line : {
             "[Main] Display configuration changed: 1 display(s)",
             "[Main] Refreshed display list: 1 display(s)",
             "[Main] CoordinateService refreshed",
             "[Main] Updating windows: 2 \u2192 1 displays",
             "[Main] Removing window for removed display",
             "[Main] Removed window from manager: \"Secondary Window (Display 2)\"",
             "[Main] Destroyed window controller: \"Secondary Window (Display 2)\"",
         }) {
        EXPECT_THAT(afterOff, HasSubstr(line));
    }
    EXPECT_TRUE(eventually([] { return rig->windowsNamed(kSecondOverlay).empty(); }));

    ASSERT_TRUE(rig->setSecondDisplay(true));
    const std::size_t threeAfterOff = occurrences(quorvel->output(), kThreeWindows);
    ASSERT_TRUE(quorvel->waitForOutput(kThreeWindows, threeAfterOff + 1)) << quorvel->output();
    EXPECT_THAT(quorvel->output(), HasSubstr("[Main] Updating windows: 1 \u2192 2 displays"));
    EXPECT_THAT(quorvel->output(),
                HasSubstr("[Main] Added drawing window: \"Secondary Window (Display 2)\" at "
                          "Rect.fromLTRB(1920.0, 0.0, 2944.0, 768.0)"));
    EXPECT_TRUE(windowCovers(kSecondOverlay, {1920, 0, 1024, 768}));
    EXPECT_TRUE(windowCovers(kFirstOverlay, {0, 0, 1920, 1080}));
}

TEST_F(ApplicationEndToEnd, AToolTakesTheMouseAndTheCursorButtonGivesItBack) {
    ASSERT_TRUE(eventually([] { return windowGeometry(kToolbar).has_value(); }));
    const auto hostErrors = [] {
        return "host replies:\n" + linesWith(quorvel->output(), "Failed to");
    };
    EXPECT_TRUE(clickReachesProbe()) << "the overlays should let the mouse through at start\n"
                                     << hostErrors();

    clickToolbar(8 + 32 + 4 + 14);  // Draw, on its icon
    EXPECT_TRUE(eventually([] { return !clickReachesProbe(); }, 5000))
        << "with the pen selected the overlay should take the click\n"
        << hostErrors();

    clickToolbar(8 + 16);  // Cursor
    EXPECT_TRUE(eventually([] { return clickReachesProbe(); }, 5000))
        << "after the Cursor button the click should reach the window below\n"
        << hostErrors();
}

TEST_F(ApplicationEndToEnd, AnOverlayOfADisplayTurnedOnAgainTakesTheMouseOfTheSelectedTool) {
    ASSERT_TRUE(eventually([] { return windowGeometry(kToolbar).has_value(); }));
    const auto hostErrors = [] {
        return "host replies:\n" + linesWith(quorvel->output(), "Failed to");
    };
    clickToolbar(8 + 32 + 4 + 14);  // Draw
    ASSERT_TRUE(eventually([] { return !clickReachesSecondProbe(); }, 5000)) << hostErrors();

    const std::string removed = "[Main] Window update complete. Now have 2 total window(s)";
    const std::string added = "[Main] Window update complete. Now have 3 total window(s)";
    const std::size_t removedBefore = occurrences(quorvel->output(), removed);
    const std::size_t addedBefore = occurrences(quorvel->output(), added);
    ASSERT_TRUE(rig->setSecondDisplay(false));
    ASSERT_TRUE(waitForOccurrences(removed, removedBefore + 1)) << quorvel->output();
    const std::string shown = "[DrawingWindow] Successfully showed window: WindowInfo(hwnd: ";
    const std::size_t shownBefore = occurrences(quorvel->output(), shown);
    ASSERT_TRUE(rig->setSecondDisplay(true));
    ASSERT_TRUE(waitForOccurrences(added, addedBefore + 1)) << quorvel->output();
    ASSERT_TRUE(windowCovers(kSecondOverlay, {1920, 0, 1024, 768}));
    ASSERT_TRUE(waitForOccurrences(shown, shownBefore + 1)) << quorvel->output();

    // No tool change since: the new overlay takes the click from the moment it shows.
    EXPECT_FALSE(clickReachesSecondProbe())
        << "the new overlay should take the click with the pen still selected\n"
        << hostErrors();

    clickToolbar(8 + 16);  // Cursor
    EXPECT_TRUE(eventually([] { return clickReachesSecondProbe(); }, 5000)) << hostErrors();
}

TEST_F(ApplicationEndToEnd, ExitEndsTheProcessWithCodeZero) {
    const auto toolbar = windowGeometry(kToolbar);
    clickToolbar(8 + 16, true);  // Exit, the last button
    EXPECT_EQ(quorvel->waitForExit(), 0)
        << "toolbar at " << (toolbar ? toolbar->x : -1) << "," << (toolbar ? toolbar->y : -1)
        << " size " << (toolbar ? toolbar->width : -1) << "x" << (toolbar ? toolbar->height : -1)
        << "\n"
        << linesWith(quorvel->output(), "[ToolbarWindow]");
}

}  // namespace
