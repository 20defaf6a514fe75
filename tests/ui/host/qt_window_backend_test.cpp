/*
 * Tests QtWindowBackend through HostAppSide. Windows are made by a QtWindowFacility, as the engine
 * would make them, and the title decides the role: toolbar, overlay or neither. The backend sets
 * flags and placement, registers windows with the WindowManager and reports them on the window
 * events channel, while the application side calls window manager methods and reads the replies.
 * StylusTest sends synthetic QTabletEvents to check how pen samples on overlays become stylus
 * events, how a pen leaving the range is reported, and how a stylus drag moves the toolbar. Sizes
 * reported in device pixels on the right screen are the logical sizes times 1.5.
 */
#include "host/qt/qt_window_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTabletEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "engine/qt/qt_window_facility.h"
#include "host_app_side.h"

namespace quorvel::host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Runs in the offscreen platform with two screens: "left" 1920x1080 at 0,0 with
// pixel ratio 1 and "right" 1024x768 logical pixels at 1920,0 with ratio 1.5,
// so 1536x1152 device pixels.
class QtWindowBackendTest : public ::testing::Test {
  protected:
    std::unique_ptr<engine::WindowController> createWindow(const std::string& title,
                                                           int width = 200, int height = 100) {
        // No delegate is given; deliver() lets the backend set the window up and send any report
        // before the test looks.
        auto controller =
            facility.createWindow({.width = width, .height = height, .title = title}, nullptr);
        host.deliver();
        return controller;
    }

    // A toolbar at (100, 100) that the user pressed at the global point `at`, the
    // cursor being there.
    QWindow* pressedToolbar(const engine::WindowController& toolbar, QPoint at) {
        // The window is placed at (100, 100) first so the press's local point can be worked out
        // from `at`.
        QWindow* window = windowOf(toolbar);
        window->setPosition(100, 100);
        host.deliver();
        QCursor::setPos(at);
        // The local point is `at` minus the window's origin, so (150, 120) gives (50, 20).
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at - QPoint(100, 100)), QPointF(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        return window;
    }

    static QWindow* windowOf(const engine::WindowController& controller) {
        return controller.widget()->windowHandle();
    }

    static EncodableMap withHandle(const engine::WindowController& controller,
                                   EncodableMap arguments = {}) {
        // Handlers find windows by the "hwnd" entry, sent as a 64-bit integer.
        arguments["hwnd"] =
            EncodableValue::integer(static_cast<std::int64_t>(controller.nativeHandle()));
        return arguments;
    }

    HostAppSide host;
    engine::QtWindowFacility facility;
};

// A "Display 2" overlay goes to the right screen and covers it: its logical geometry is 1024x768
// at 1920,0, and the created event reports 1536x1152 device pixels.
TEST_F(QtWindowBackendTest, AnOverlayIsSetUpOnItsDisplayAndReportedAsCreated) {
    host.listen();
    const auto overlay = createWindow("Secondary Window (Display 2)");
    QWindow* window = windowOf(*overlay);

    EXPECT_TRUE(window->flags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                          Qt::WindowTransparentForInput));
    // The widget's flags follow, without a new native window.
    EXPECT_TRUE(overlay->widget()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    // The overlay is also expected to ignore input.
    EXPECT_EQ(window->screen()->name(), "right");
    EXPECT_EQ(window->geometry(), QRect(1920, 0, 1024, 768));

    const auto created = host.windowEventsOfType("created");
    ASSERT_EQ(created.size(), 1u);
    const EncodableValue& event = created.front();
    EXPECT_EQ(*event.find("hwnd"),
              EncodableValue(static_cast<std::int64_t>(overlay->nativeHandle())));
    EXPECT_EQ(*event.find("title"), EncodableValue("Secondary Window (Display 2)"));
    EXPECT_TRUE(std::holds_alternative<std::string>(*event.find("className")));
    EXPECT_EQ(
        *event.find("dimensions"),
        EncodableValue(EncodableMap{{"x", 1920}, {"y", 0}, {"width", 1536}, {"height", 1152}}));
    EXPECT_EQ(*event.find("processId"), EncodableValue(std::int64_t{getpid()}));
    EXPECT_EQ(*event.find("threadId"), EncodableValue(std::int64_t{gettid()}));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*event.find("style")));
    EXPECT_TRUE(std::holds_alternative<bool>(*event.find("isVisible")));
    // The first overlay registered gets index 0.
    EXPECT_EQ(
        host.windowManager.registry().indexOf(static_cast<WindowHandle>(overlay->nativeHandle())),
        0);
}

TEST_F(QtWindowBackendTest, TheToolbarStaysOnTopAndTakesTheMouse) {
    host.listen();
    const auto toolbar = createWindow("Quorvel Toolbar");
    const Qt::WindowFlags flags = windowOf(*toolbar)->flags();
    EXPECT_TRUE(flags.testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput));
    // The toolbar becomes the registry's primary window.
    EXPECT_EQ(host.windowManager.registry().primaryWindow(),
              static_cast<WindowHandle>(toolbar->nativeHandle()));
}

TEST_F(QtWindowBackendTest, AWindowCreatedBeforeTheApplicationListensIsNeverReported) {
    auto early = createWindow("Secondary Window (Display 1)");
    host.listen();
    host.deliver();
    EXPECT_TRUE(host.receivedWindowEvents.empty());
    // A window made before anyone listens is also not set up as an overlay: it does not stay on
    // top.
    EXPECT_FALSE(windowOf(*early)->flags().testFlag(Qt::WindowStaysOnTopHint));

    // Its destruction is, once someone listens.
    const auto handle = static_cast<std::int64_t>(early->nativeHandle());
    // Once a listener exists, destroying the window sends its "destroyed" event.
    early->destroy();
    host.deliver();
    const auto destroyed = host.windowEventsOfType("destroyed");
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(*destroyed.front().find("hwnd"), EncodableValue(handle));
}

TEST_F(QtWindowBackendTest, DestroyedEventsCarryIdentityAndTimeOnly) {
    host.listen();
    auto overlay = createWindow("Secondary Window (Display 1)");
    const auto handle = static_cast<WindowHandle>(overlay->nativeHandle());
    overlay->destroy();
    host.deliver();

    const auto destroyed = host.windowEventsOfType("destroyed");
    ASSERT_EQ(destroyed.size(), 1u);
    const EncodableValue& event = destroyed.front();
    EXPECT_EQ(*event.find("title"), EncodableValue("Secondary Window (Display 1)"));
    EXPECT_EQ(*event.find("processId"), EncodableValue(std::int64_t{getpid()}));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*event.find("timestamp")));
    // find() returns null for a key the event does not carry.
    EXPECT_EQ(event.find("dimensions"), nullptr);
    // indexOf() gives no index once the window is gone.
    EXPECT_FALSE(host.windowManager.registry().indexOf(handle));
    EXPECT_TRUE(host.windowManager.registry().secondaryWindows().empty());

    // The next overlay gets the next index, not the freed one.
    const auto next = createWindow("Secondary Window (Display 1)");
    EXPECT_EQ(
        host.windowManager.registry().indexOf(static_cast<WindowHandle>(next->nativeHandle())), 1);
}

TEST_F(QtWindowBackendTest, ANewWindowStaysHiddenUntilShownThenAppearsWhereItWasPut) {
    host.listen();
    // The engine shows the window as it makes it.
    const auto toolbar = createWindow("Quorvel Toolbar", 32, 32);
    QWindow* window = windowOf(*toolbar);
    // The facility showed the window, yet it is hidden and reported as not visible.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(*host.windowEventsOfType("created").front().find("isVisible"), EncodableValue(false));

    host.call("setWindowBounds",
              withHandle(*toolbar, {{"x", 300}, {"y", 200}, {"width", 627}, {"height", 48}}));
    host.deliver();
    // Setting the bounds alone does not show the window.
    EXPECT_FALSE(window->isVisible());

    EXPECT_FALSE(host.call("showWindow", withHandle(*toolbar)).error);
    host.deliver();
    EXPECT_TRUE(window->isVisible());
    // The QWindow and the widget both end up at the bounds the application set.
    EXPECT_EQ(window->geometry(), QRect(300, 200, 627, 48));
    EXPECT_EQ(toolbar->widget()->geometry(), QRect(300, 200, 627, 48));

    // Once ready, hiding and showing are plain.
    host.call("hideWindow", withHandle(*toolbar));
    EXPECT_FALSE(window->isVisible());
    host.call("showWindow", withHandle(*toolbar));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(QtWindowBackendTest, AWindowTheApplicationNeverShowsAppearsAfterTheReadyDelay) {
    const auto window = createWindow("An untracked window");
    EXPECT_FALSE(windowOf(*window)->isVisible());
    // Nobody listens and the title has no role, so the backend shows the window on its own after
    // kReadyDelay; the loop waits up to twice that.
    const QDeadlineTimer deadline(2 * QtWindowReadiness::kReadyDelay);
    while (!windowOf(*window)->isVisible() && !deadline.hasExpired()) {
        host.deliver();
        // Sleeps between passes so the ready timer has time to fire.
        QThread::msleep(20);
    }
    EXPECT_TRUE(windowOf(*window)->isVisible());
}

// On a busy machine the toolbar's first sizing can take longer than the ready
// delay; it must still appear only where the application puts it.
TEST_F(QtWindowBackendTest, TheToolbarWaitsForTheApplicationHoweverLongItsStartTakes) {
    host.listen();
    const auto toolbar = createWindow("Quorvel Toolbar", 32, 32);
    QWindow* window = windowOf(*toolbar);
    const QDeadlineTimer deadline(2 * QtWindowReadiness::kReadyDelay);
    while (!window->isVisible() && !deadline.hasExpired()) {
        host.deliver();
        QThread::msleep(20);
    }
    // Even past twice the ready delay the toolbar stays hidden, because it waits for the
    // application's bounds and show.
    EXPECT_FALSE(window->isVisible());

    host.call("setWindowBounds",
              withHandle(*toolbar, {{"x", 300}, {"y", 200}, {"width", 627}, {"height", 48}}));
    EXPECT_FALSE(host.call("showWindow", withHandle(*toolbar)).error);
    host.deliver();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(300, 200, 627, 48));
}

TEST_F(QtWindowBackendTest, MovesAreReportedWithTheNewPlace) {
    host.listen();
    const auto toolbar = createWindow("Quorvel Toolbar");
    host.call("showWindow", withHandle(*toolbar));
    host.deliver();
    // Drops the earlier events so only moves from this call are counted.
    host.receivedWindowEvents.clear();

    const auto reply =
        host.call("setWindowPosition", withHandle(*toolbar, {{"x", 300}, {"y", 400}}));
    EXPECT_FALSE(reply.error);
    host.deliver();

    const auto moved = host.windowEventsOfType("moved");
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(
        *moved.back().find("dimensions"),
        EncodableValue(EncodableMap{{"x", 300}, {"y", 400}, {"width", 200}, {"height", 100}}));
    EXPECT_EQ(*moved.back().find("threadId"), EncodableValue(std::int64_t{gettid()}));
    // Moved events carry no style.
    EXPECT_EQ(moved.back().find("style"), nullptr);
}

TEST_F(QtWindowBackendTest, DisplaysAreInDevicePixelsWithIdsThatStay) {
    const auto first = host.call("getDisplays");
    const auto second = host.call("getDisplays");
    ASSERT_TRUE(first.value);
    // Two calls give the same list, so the display ids stay the same between calls.
    EXPECT_EQ(first.value, second.value);

    const auto& displays = std::get<EncodableList>(*first.value);
    ASSERT_EQ(displays.size(), 2u);
    const EncodableValue& right = displays[1];
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*right.find("id")));
    EXPECT_NE(*right.find("id"), *displays[0].find("id"));
    EXPECT_EQ(*right.find("boundsLeft"), EncodableValue(1920));
    // The right screen's 1024 logical pixels at ratio 1.5 make 1536.
    EXPECT_EQ(*right.find("boundsWidth"), EncodableValue(1536));
    EXPECT_EQ(*right.find("boundsHeight"), EncodableValue(1152));
    EXPECT_EQ(*right.find("dpiX"), EncodableValue(144.0));
    EXPECT_EQ(*right.find("isPrimary"), EncodableValue(false));
    EXPECT_EQ(*right.find("deviceName"), EncodableValue("right"));
    EXPECT_EQ(*displays[0].find("isPrimary"), EncodableValue(true));

    // The screen width is that of the primary, left screen.
    EXPECT_EQ(host.call("getScreenWidth").value, EncodableValue(1920));
}

TEST_F(QtWindowBackendTest, FinalizePlacesAWindowOnTheDisplayOfTheIndex) {
    host.listen();
    const auto toolbar = createWindow("Quorvel Toolbar");
    EXPECT_FALSE(
        host.call("finalizeWindowPosition", withHandle(*toolbar, {{"displayIndex", 1}})).error);
    host.deliver();
    // Index 1 is the right screen; the window takes its whole logical geometry.
    EXPECT_EQ(windowOf(*toolbar)->geometry(), QRect(1920, 0, 1024, 768));

    const auto missing =
        host.call("finalizeWindowPosition", withHandle(*toolbar, {{"displayIndex", 2}}));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, "DISPLAY_NOT_FOUND");
    EXPECT_EQ(missing.error->details, EncodableValue(std::int64_t{2}));
}

TEST_F(QtWindowBackendTest, PassthroughSwitchesInputTransparency) {
    host.listen();
    const auto overlay = createWindow("Secondary Window (Display 1)");
    QWindow* window = windowOf(*overlay);
    const auto handle = window->winId();

    host.call("setWindowMousePassthrough", withHandle(*overlay, {{"passthrough", false}}));
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowTransparentForInput));
    host.call("setWindowMousePassthrough", withHandle(*overlay, {{"passthrough", true}}));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowTransparentForInput));
    // The flag changes without a new native window, so winId() stays the same.
    EXPECT_EQ(window->winId(), handle);
}

TEST_F(QtWindowBackendTest, HidingTheSystemCursorIsIdempotent) {
    host.call("hideSystemCursor");
    // A second hide does not add another override: one showSystemCursor below already removes it.
    host.call("hideSystemCursor");
    EXPECT_EQ(host.call("isSystemCursorVisible").value, EncodableValue(false));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

    host.call("showSystemCursor");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Showing again when already shown changes nothing.
    host.call("showSystemCursor");
    EXPECT_EQ(host.call("isSystemCursorVisible").value, EncodableValue(true));
}

TEST_F(QtWindowBackendTest, DraggingFollowsThePointerWithoutAWindowManager) {
    host.listen();
    const auto toolbar = createWindow("Quorvel Toolbar");
    QWindow* window = pressedToolbar(*toolbar, {150, 120});
    // Whatever handle the caller names, the pressed window moves.
    EXPECT_FALSE(host.call("startDragging", EncodableMap{{"hwnd", 1}}).error);

    QMouseEvent move(QEvent::MouseMove, QPointF(50, 20), QPointF(190, 150), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    // The pointer went from (150, 120) to (190, 150), 40 right and 30 down, so the window moves
    // from (100, 100) to (140, 130).
    EXPECT_EQ(window->position(), QPoint(140, 130));

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 20), QPointF(190, 150),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The release ends the drag, so the later move leaves the window where it was.
    QCoreApplication::sendEvent(window, &release);
    QMouseEvent later(QEvent::MouseMove, QPointF(50, 20), QPointF(400, 400), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &later);
    EXPECT_EQ(window->position(), QPoint(140, 130));
}

TEST_F(QtWindowBackendTest, CancelFilePickerClosesOnlyOurOpenDialogs) {
    // With no dialog open the call answers false.
    EXPECT_EQ(host.call("cancelFilePicker", EncodableMap{}).value, EncodableValue(false));
    QWindow dialog;
    // A shown window with the Dialog flag is what cancelFilePicker closes here, answering true.
    dialog.setFlags(Qt::Dialog);
    dialog.show();
    EXPECT_EQ(host.call("cancelFilePicker", EncodableMap{}).value, EncodableValue(true));
    host.deliver();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(QtWindowBackendTest, WhatX11CannotDoAnswersAsUnavailable) {
    host.listen();
    const auto toolbar = createWindow("Quorvel Toolbar");
    const struct {
        const char* method;
        EncodableValue arguments;
        const char* code;
    } cases[] = {
        {"setWindowTransparent", withHandle(*toolbar, {{"transparent", true}}),
         "FUNCTION_NOT_LOADED"},
        {"showTooltip", EncodableMap{{"text", "Pen"}}, "TOOLTIP_FAILED"},
    };
    for (const auto& c : cases) {
        const auto reply = host.call(c.method, c.arguments);
        ASSERT_TRUE(reply.error) << c.method;
        EXPECT_EQ(reply.error->code, c.code);
    }
    // The version query answers with build 0 and false.
    EXPECT_EQ(host.call("getWindowsVersion", withHandle(*toolbar)).value,
              EncodableValue(EncodableMap{{"buildNumber", 0}, {"isWindows11", false}}));
}

TEST_F(QtWindowBackendTest, WindowEffectsSucceedWithNothingToApply) {
    host.listen();
    const auto toolbar = createWindow("Quorvel Toolbar");
    // Every effect name, even an unknown one, is accepted without an error.
    for (const char* effect : {"auto", "mica", "acrylic", "disabled", "none of these"}) {
        EXPECT_FALSE(host.call("setWindowEffect", withHandle(*toolbar, {{"effect", effect}})).error)
            << effect;
    }
    EXPECT_FALSE(host.call("setAutoWindowEffect", withHandle(*toolbar)).error);
}

class StylusTest : public QtWindowBackendTest {
  protected:
    void sendPen(QWindow* window, QEvent::Type type, QPointF position, Qt::MouseButtons buttons,
                 qreal pressure) {
        // The global point comes from the window's own mapping; tilt, rotation and the other axes
        // are zero.
        QTabletEvent event(type, &pen, position, window->mapToGlobal(position), pressure, 0, 0, 0,
                           0, 0, Qt::NoModifier, Qt::LeftButton, buttons);
        QCoreApplication::sendEvent(window, &event);
        host.deliver();
    }

    // Id 42 is what the stylus events report as pointerId.
    QPointingDevice pen{"pen",
                        42,
                        QInputDevice::DeviceType::Stylus,
                        QPointingDevice::PointerType::Pen,
                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                        1,
                        3};
};

TEST_F(StylusTest, PenSamplesOnOverlaysBecomeStylusEvents) {
    host.listen();
    const auto toolbar = createWindow("Quorvel Toolbar");
    const auto first = createWindow("Secondary Window (Display 1)");
    const auto second = createWindow("Secondary Window (Display 2)");

    // Samples on the toolbar are not turned into stylus events.
    sendPen(windowOf(*toolbar), QEvent::TabletPress, {5, 5}, Qt::LeftButton, 0.5);
    EXPECT_TRUE(host.receivedStylusEvents.empty());

    sendPen(windowOf(*first), QEvent::TabletPress, {10, 20}, Qt::LeftButton, 0.25);
    sendPen(windowOf(*second), QEvent::TabletMove, {10, 20}, Qt::NoButton, 0);
    ASSERT_EQ(host.receivedStylusEvents.size(), 2u);

    const EncodableValue& down = host.receivedStylusEvents[0];
    EXPECT_EQ(*down.find("type"), EncodableValue("down"));
    // The target names are used exactly as the backend sends them: "secondary" for the first
    // overlay and "window_2" for the second.
    EXPECT_EQ(*down.find("targetWindow"), EncodableValue("secondary"));
    EXPECT_EQ(*down.find("pointerId"), EncodableValue(std::int64_t{42}));
    EXPECT_EQ(*down.find("pressure"), EncodableValue(0.25));
    EXPECT_EQ(*down.find("x"), EncodableValue(10.0));

    // The second overlay is on the screen with ratio 1.5: physical pixels.
    const EncodableValue& hover = host.receivedStylusEvents[1];
    EXPECT_EQ(*hover.find("type"), EncodableValue("hover"));
    EXPECT_EQ(*hover.find("targetWindow"), EncodableValue("window_2"));
    // On the right screen the local 10 is scaled by 1.5 to 15.
    EXPECT_EQ(*hover.find("x"), EncodableValue(15.0));
    EXPECT_EQ(*hover.find("targetHwnd"),
              EncodableValue(static_cast<std::int64_t>(second->nativeHandle())));
}

// Qt tells the application, not a window, that a pen left the range: the overlay
// that had the pen's last sample hears it as a "leave".
TEST_F(StylusTest, APenLeavingTheRangeLeavesTheOverlayOfItsLastSample) {
    host.listen();
    createWindow("Quorvel Toolbar");
    const auto first = createWindow("Secondary Window (Display 1)");
    const auto second = createWindow("Secondary Window (Display 2)");
    sendPen(windowOf(*first), QEvent::TabletMove, {10, 20}, Qt::NoButton, 0);
    sendPen(windowOf(*second), QEvent::TabletMove, {30, 40}, Qt::NoButton, 0);

    // Sent to the application with no position, as Qt does.
    QTabletEvent outOfRange(QEvent::TabletLeaveProximity, &pen, {}, {}, 0, 0, 0, 0, 0, 0,
                            Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &outOfRange);
    host.deliver();
    ASSERT_EQ(host.receivedStylusEvents.size(), 3u);
    const EncodableValue& leave = host.receivedStylusEvents[2];
    EXPECT_EQ(*leave.find("type"), EncodableValue("leave"));
    EXPECT_EQ(*leave.find("targetWindow"), EncodableValue("window_2"));
    // The last sample was (30, 40) on the right screen, so x is 30 x 1.5 = 45.
    EXPECT_EQ(*leave.find("x"), EncodableValue(45.0));

    // Once out of range, it leaves nothing more.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &outOfRange);
    host.deliver();
    // A second leave, with no sample in between, produces nothing.
    EXPECT_EQ(host.receivedStylusEvents.size(), 3u);
}

TEST_F(StylusTest, AStylusDragMovesTheForegroundWindowWithTheFirstPen) {
    host.listen();
    const auto toolbar = createWindow("Quorvel Toolbar");
    const auto overlay = createWindow("Secondary Window (Display 1)");
    // The toolbar sits at (100, 100) and is pressed at (110, 110).
    QWindow* window = pressedToolbar(*toolbar, {110, 110});
    EXPECT_FALSE(host.call("startStylusDragging").error);

    sendPen(windowOf(*overlay), QEvent::TabletMove, {130, 150}, Qt::LeftButton, 0.5);
    // The sample at (130, 150) is 20 right and 40 down of the press at (110, 110), so the toolbar
    // moves to (120, 140).
    EXPECT_EQ(window->position(), QPoint(120, 140));
    sendPen(windowOf(*overlay), QEvent::TabletRelease, {130, 150}, Qt::NoButton, 0);
    // The pen's release ends the stylus drag.
    EXPECT_FALSE(host.windowManager.stylusDrag().active);
    // Samples that drive a drag are not forwarded as stylus events.
    EXPECT_TRUE(host.receivedStylusEvents.empty());

    // The drag is over: the next pen sample is drawing input again.
    sendPen(windowOf(*overlay), QEvent::TabletPress, {1, 1}, Qt::LeftButton, 0.5);
    // The first sample after the drag ends reaches the application again.
    EXPECT_EQ(host.receivedStylusEvents.size(), 1u);
}

}  // namespace
}  // namespace quorvel::host
