#pragma once

#include <string>

// What the application and the host must agree on, spelled once: the titles by
// which the host recognises the application's windows, the channels between the
// two and the window manager's method names. Both sides take them from here, so a
// name that changes on one side changes on the other, and one that goes fails to
// compile where it is still used.
namespace quorvel::contract {

// Window titles. The host matches them by containment, the application by equality.
inline constexpr const char* kToolbarTitle = "Quorvel Toolbar";
inline constexpr const char* kOverlayTitle = "Secondary Window";
// Comes before the one-based display number in an overlay's title.
inline constexpr const char* kDisplayNumberMarker = "(Display ";

// "Secondary Window (Display <displayIndex + 1>)".
inline std::string overlayTitleForDisplay(int displayIndex) {
    return std::string(kOverlayTitle) + " " + kDisplayNumberMarker +
           std::to_string(displayIndex + 1) + ")";
}

// Whether the screen shows a translucent window without blending it (X11 without
// a compositing manager). The host says so through a dynamic property of the
// window's top-level widget, true while it holds and absent otherwise, and changes
// it live as compositing managers start and stop (the widget then gets a
// QDynamicPropertyChangeEvent named kUnblendedProperty). An unblended window paints
// what would only shine through it as opaque pixels of its own.
inline constexpr const char* kUnblendedProperty = "quorvelUnblended";

// The host's side. `Widget` is a QObject; a template, so that this header needs no Qt.
template <typename Widget>
void publishUnblended(Widget& topLevel, bool unblended) {
    if (unblended) {
        topLevel.setProperty(kUnblendedProperty, true);
    } else {
        // An invalid value removes the property.
        topLevel.setProperty(kUnblendedProperty, {});
    }
}

// The application's side.
template <typename Widget>
bool isUnblended(const Widget& topLevel) {
    return topLevel.property(kUnblendedProperty).toBool();
}

namespace channel {

inline constexpr const char* kWindowManager = "app.quorvel/window_manager";
inline constexpr const char* kWindowEvents = "app.quorvel/window_events";
inline constexpr const char* kStylusEvents = "app.quorvel/stylus_events";
inline constexpr const char* kCursorWatchEvents = "app.quorvel/cursorwatch_events";

}  // namespace channel

// The methods of the window-manager channel.
namespace method {

// Answered without an argument map.
inline constexpr const char* kStartDragging = "startDragging";
inline constexpr const char* kStartStylusDragging = "startStylusDragging";
inline constexpr const char* kStopStylusDragging = "stopStylusDragging";
inline constexpr const char* kGetWindowPosition = "getWindowPosition";
inline constexpr const char* kShowTooltip = "showTooltip";
inline constexpr const char* kHideTooltip = "hideTooltip";
inline constexpr const char* kHideSystemCursor = "hideSystemCursor";
inline constexpr const char* kShowSystemCursor = "showSystemCursor";
inline constexpr const char* kIsSystemCursorVisible = "isSystemCursorVisible";
inline constexpr const char* kStartResizing = "startResizing";
inline constexpr const char* kGetDisplays = "getDisplays";
inline constexpr const char* kGetScreenHeight = "getScreenHeight";
inline constexpr const char* kGetScreenWidth = "getScreenWidth";

// With an argument map. The host also sends the last one to the application.
inline constexpr const char* kEnsurePrimaryAboveSecondary = "ensurePrimaryAboveSecondary";
inline constexpr const char* kCancelFilePicker = "cancelFilePicker";
inline constexpr const char* kRegisterTitlelessWindow = "registerTitlelessWindow";
inline constexpr const char* kRegisterPanelWindow = "registerPanelWindow";
inline constexpr const char* kRegisterOverlayWindow = "registerOverlayWindow";
inline constexpr const char* kMarkWindowAsReplacement = "markWindowAsReplacement";

// With the handle of a live window.
inline constexpr const char* kSetWindowSize = "setWindowSize";
inline constexpr const char* kSetWindowPosition = "setWindowPosition";
inline constexpr const char* kSetWindowBounds = "setWindowBounds";
inline constexpr const char* kFinalizeWindowPosition = "finalizeWindowPosition";
inline constexpr const char* kSetWindowTopmost = "setWindowTopmost";
inline constexpr const char* kSetWindowTransparent = "setWindowTransparent";
inline constexpr const char* kSetWindowMousePassthrough = "setWindowMousePassthrough";
inline constexpr const char* kSetWindowMaximized = "setWindowMaximized";
inline constexpr const char* kShowWindow = "showWindow";
inline constexpr const char* kCenterWindow = "centerWindow";
inline constexpr const char* kGetWindowsVersion = "getWindowsVersion";
inline constexpr const char* kSetMouseCapture = "setMouseCapture";
inline constexpr const char* kStartCursorWatch = "startCursorWatch";
inline constexpr const char* kStopCursorWatch = "stopCursorWatch";
inline constexpr const char* kSetWindowEffect = "setWindowEffect";
inline constexpr const char* kSetAutoWindowEffect = "setAutoWindowEffect";
inline constexpr const char* kGetWindowSize = "getWindowSize";
inline constexpr const char* kHideWindow = "hideWindow";
inline constexpr const char* kActivateWindow = "activateWindow";
inline constexpr const char* kCloseWindow = "closeWindow";
inline constexpr const char* kSetWindowFocusable = "setWindowFocusable";

}  // namespace method

}  // namespace quorvel::contract
