/*
 * Tests the Qt window backend against the rig's private X server with two dummy outputs, driving
 * it through host calls and checking the server's view with xwininfo and xprop run by the rig.
 * SetUp waits until Qt sees both screens, and TearDown turns the second display back on because
 * one test switches it off. waitFor polls a condition while delivering host messages, for up to
 * five seconds. Stacking order is read from where each window's hex id appears in xwininfo's list
 * of the root's children.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/qt/qt_window_facility.h"
#include "host_app_side.h"
#include "private_x_server.h"

// The rig of the test main; null when no X server with two displays runs.
extern quorvel::testing::PrivateXServer* gRig;

namespace quorvel::host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// The Qt backend on Xorg with the dummy driver: DUMMY0 1920x1080 at 0,0 and
// DUMMY1 1024x768 at 1920,0, in X11 root pixels.
class QtWindowBackendX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // TearDown checks IsSkipped, so a skipped test never reaches the null gRig there.
        if (gRig == nullptr) GTEST_SKIP() << "no X display with the rig's two displays";
        ASSERT_TRUE(waitFor([] { return QGuiApplication::screens().size() == 2; }));
    }
    void TearDown() override {
        // Leaves the next test two screens even when this one switched DUMMY1 off and failed
        // before switching it back on.
        if (!IsSkipped()) gRig->setSecondDisplay(true);
    }

    bool waitFor(const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(5000);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            // Delivers pending host messages every round, so events the condition depends on reach
            // the host; with the 20 ms sleep that is at most about 250 rounds.
            host.deliver();
            QThread::msleep(20);
        }
        return true;
    }

    EncodableList displays() {
        const auto reply = host.call("getDisplays");
        // An error reply gives an empty list, so the size checks fail instead of the test
        // crashing.
        return reply.value ? std::get<EncodableList>(*reply.value) : EncodableList{};
    }

    // Shows the window as the application does; what xwininfo says of it once it is
    // mapped.
    std::string showAndWaitMapped(const engine::WindowController& window) {
        host.call("showWindow", withHandle(window));
        const std::string info = "xwininfo -id " + std::to_string(window.nativeHandle());
        // EXPECT rather than ASSERT, so the xwininfo text is still returned and shown in later
        // failure messages.
        EXPECT_TRUE(waitFor(
            [&] { return gRig->run(info).find("Map State: IsViewable") != std::string::npos; }));
        // Delivers the events raised by mapping before the caller reads them.
        host.deliver();
        return gRig->run(info);
    }

    std::unique_ptr<engine::WindowController> shownWindow(const std::string& title) {
        auto controller =
            facility.createWindow({.width = 200, .height = 100, .title = title}, nullptr);
        showAndWaitMapped(*controller);
        return controller;
    }

    static EncodableMap withHandle(const engine::WindowController& controller,
                                   EncodableMap arguments = {}) {
        arguments["hwnd"] = static_cast<std::int64_t>(controller.nativeHandle());
        return arguments;
    }

    // The windows in the server's stacking order, the topmost first.
    std::vector<std::string> stacking(const std::vector<const engine::WindowController*>& windows) {
        host.deliver();
        // Keyed by offset in the tree text, so iterating the map yields titles in listing order; a
        // window missing from the tree gets npos and sorts last, and two missing windows share
        // that key, so one title is lost.
        std::map<std::size_t, std::string> byPlace;
        const std::string tree = gRig->run("xwininfo -root -children");
        for (const engine::WindowController* window : windows) {
            std::ostringstream id;
            // The trailing space keeps an id such as 0x1a from matching inside 0x1a2.
            id << "0x" << std::hex << window->nativeHandle() << " ";
            byPlace[tree.find(id.str())] = window->title();
        }
        std::vector<std::string> titles;
        for (const auto& [place, title] : byPlace) titles.push_back(title);
        return titles;
    }

    HostAppSide host;
    engine::QtWindowFacility facility;
};

TEST_F(QtWindowBackendX11Test, DisplaysAreTheOutputsInRootPixelsWithIdsThatStay) {
    const EncodableList before = displays();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(*before[1].find("deviceName"), EncodableValue("DUMMY1"));
    EXPECT_EQ(*before[1].find("boundsLeft"), EncodableValue(1920));
    EXPECT_EQ(*before[1].find("boundsTop"), EncodableValue(0));
    EXPECT_EQ(*before[1].find("boundsWidth"), EncodableValue(1024));
    EXPECT_EQ(*before[1].find("boundsHeight"), EncodableValue(768));
    EXPECT_EQ(*before[0].find("boundsWidth"), EncodableValue(1920));

    // Removing DUMMY1 must leave DUMMY0's id unchanged, and re-adding it must bring back both ids
    // seen before.
    gRig->setSecondDisplay(false);
    ASSERT_TRUE(waitFor([] { return QGuiApplication::screens().size() == 1; }));
    const EncodableList alone = displays();
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(*alone[0].find("id"), *before[0].find("id"));

    gRig->setSecondDisplay(true);
    ASSERT_TRUE(waitFor([] { return QGuiApplication::screens().size() == 2; }));
    const EncodableList after = displays();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(*after[0].find("id"), *before[0].find("id"));
    EXPECT_EQ(*after[1].find("id"), *before[1].find("id"));
}

TEST_F(QtWindowBackendX11Test, ANewWindowIsFirstMappedWhenShownAtThePlaceItWasGiven) {
    host.listen();
    const auto toolbar =
        facility.createWindow({.width = 32, .height = 32, .title = "Quorvel Toolbar"}, nullptr);
    const auto handle = static_cast<std::int64_t>(toolbar->nativeHandle());
    const std::string id = std::to_string(handle);
    host.call(
        "setWindowBounds",
        EncodableMap{{"hwnd", handle}, {"x", 500}, {"y", 300}, {"width", 627}, {"height", 48}});
    host.deliver();
    // Setting bounds before showing must not map the window.
    EXPECT_NE(gRig->run("xwininfo -id " + id).find("Map State: IsUnMapped"), std::string::npos);

    const std::string info = showAndWaitMapped(*toolbar);
    // xwininfo pads these values with two spaces, so the strings must match that layout exactly.
    EXPECT_NE(info.find("Absolute upper-left X:  500"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  300"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 627"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 48"), std::string::npos) << info;
}

// A title naming Display 2 places the overlay over DUMMY1, at 1920,0 and 1024x768, and marks it
// _NET_WM_STATE_ABOVE.
TEST_F(QtWindowBackendX11Test, AnOverlayCoversTheDisplayOfItsTitle) {
    host.listen();
    const auto overlay = facility.createWindow(
        {.width = 300, .height = 200, .title = "Secondary Window (Display 2)"}, nullptr);
    const std::string id = std::to_string(overlay->nativeHandle());
    const std::string info = showAndWaitMapped(*overlay);
    EXPECT_NE(info.find("Absolute upper-left X:  1920"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 1024"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 768"), std::string::npos) << info;
    EXPECT_NE(gRig->run("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
              std::string::npos);

    // Exactly one created event, carrying the overlay's handle, its display's bounds and numeric
    // process and thread ids.
    const auto created = host.windowEventsOfType("created");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(*created.front().find("hwnd"),
              EncodableValue(static_cast<std::int64_t>(overlay->nativeHandle())));
    EXPECT_EQ(
        *created.front().find("dimensions"),
        EncodableValue(EncodableMap{{"x", 1920}, {"y", 0}, {"width", 1024}, {"height", 768}}));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*created.front().find("processId")));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*created.front().find("threadId")));
}

TEST_F(QtWindowBackendX11Test, AWindowNoLongerTopmostGoesBelowTheWindowsKeptOnTop) {
    host.listen();
    const auto plain = shownWindow("Image picker");
    const auto toolbar = shownWindow("Quorvel Toolbar");
    const auto overlay = shownWindow("Secondary Window (Display 1)");
    // With all three shown, the host call puts the toolbar above the overlay and both above the
    // plain window.
    host.call("ensurePrimaryAboveSecondary", EncodableMap{});
    using Titles = std::vector<std::string>;
    const std::vector<const engine::WindowController*> windows{plain.get(), toolbar.get(),
                                                               overlay.get()};
    ASSERT_EQ(stacking(windows),
              (Titles{"Quorvel Toolbar", "Secondary Window (Display 1)", "Image picker"}));

    // Clearing topmost drops the toolbar under the overlay but keeps it above the plain window.
    EXPECT_FALSE(host.call("setWindowTopmost", withHandle(*toolbar, {{"topmost", false}})).error);
    EXPECT_EQ(stacking(windows),
              (Titles{"Secondary Window (Display 1)", "Quorvel Toolbar", "Image picker"}));
    const QWindow* window = toolbar->widget()->windowHandle();
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    // The native handle is unchanged after the flag change, so handles the host already holds stay
    // valid.
    EXPECT_EQ(static_cast<std::uint64_t>(window->winId()), toolbar->nativeHandle());

    // Setting topmost again restores the first order and the stays-on-top flag.
    EXPECT_FALSE(host.call("setWindowTopmost", withHandle(*toolbar, {{"topmost", true}})).error);
    EXPECT_EQ(stacking(windows),
              (Titles{"Quorvel Toolbar", "Secondary Window (Display 1)", "Image picker"}));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(QtWindowBackendX11Test, ADialogOfAWindowComesUpWithItWhenTheHostRaisesIt) {
    host.listen();
    const auto toolbar = shownWindow("Quorvel Toolbar");
    // The dialog is parented to the toolbar's widget, so raising the toolbar must bring the dialog
    // with it.
    QDialog dialog(toolbar->widget());
    dialog.setWindowTitle("FFmpeg Required");
    dialog.show();
    const std::string dialogInfo = "xwininfo -id " + std::to_string(dialog.winId());
    ASSERT_TRUE(waitFor(
        [&] { return gRig->run(dialogInfo).find("Map State: IsViewable") != std::string::npos; }));
    // The overlay comes later and goes on top; the host then lifts the toolbar above it.
    const auto overlay = shownWindow("Secondary Window (Display 1)");
    // The overlay was shown last and went on top; this call must lift the toolbar, and its dialog,
    // above it.
    host.call("ensurePrimaryAboveSecondary", EncodableMap{});
    host.deliver();
    const std::string tree = gRig->run("xwininfo -root -children");
    // Offset of a window's id in the root's child list; a smaller offset means higher in the
    // stacking order.
    const auto placeOf = [&tree](std::uint64_t handle) {
        std::ostringstream id;
        id << "0x" << std::hex << handle << " ";
        return tree.find(id.str());
    };
    const auto dialogAt = placeOf(dialog.winId());
    ASSERT_NE(dialogAt, std::string::npos) << tree;
    // Expected order, top down: dialog, toolbar, overlay.
    EXPECT_LT(dialogAt, placeOf(toolbar->nativeHandle())) << tree;
    EXPECT_LT(placeOf(toolbar->nativeHandle()), placeOf(overlay->nativeHandle())) << tree;
}

}  // namespace
}  // namespace quorvel::host
