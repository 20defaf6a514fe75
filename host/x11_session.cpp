#include "host/x11_session.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace quorvel::host {

namespace {

constexpr const char* kPlatformVariable = "QT_QPA_PLATFORM";
constexpr std::string_view kX11Platform = "xcb";

std::string_view environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// Qt's default platform here is X11's.
bool usesX11(std::string_view platform) {
    return platform.empty() || platform.starts_with(kX11Platform);
}

std::string displayProblemText(const std::string& problem) {
    return "Quorvel needs an X11 display: " + problem +
           ". Set DISPLAY, or use scripts/run.sh to start virtual displays.";
}

}  // namespace

std::optional<std::string> preferX11OnWayland() {
    if (environmentValue("WAYLAND_DISPLAY").empty()) return std::nullopt;
    const std::string_view platform = environmentValue(kPlatformVariable);
    if (!platform.empty() && !platform.starts_with("wayland")) return std::nullopt;
    setenv(kPlatformVariable, kX11Platform.data(), 1);
    return "Wayland session: running through XWayland (the xcb platform), since the overlays, "
           "hotkeys and capture need X11.";
}

void preferImagesOverTheConnection() {
    // Qt's X11 platform leaves shared memory alone whenever the variable is set.
    setenv("QT_XCB_NO_MITSHM", "1", 0);
}

std::optional<std::string> x11DisplayProblem() {
    if (!usesX11(environmentValue(kPlatformVariable))) return std::nullopt;
    const std::string display(environmentValue("DISPLAY"));
    if (display.empty()) return displayProblemText("DISPLAY is not set");
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error == 0) return std::nullopt;
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN) {
        return displayProblemText("'" + display + "' names screen " + std::to_string(screen) +
                                  ", which its X server does not have");
    }
    return displayProblemText("cannot open '" + display + "'");
}

}  // namespace quorvel::host
