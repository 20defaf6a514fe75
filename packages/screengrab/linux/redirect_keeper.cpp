#include "redirect_keeper.h"

#include <X11/extensions/Xcomposite.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "x_connection.h"

namespace screengrab {
namespace {

struct Keeper {
    Display* display = nullptr;
    std::string name;
};

std::mutex g_keeperMutex;
Keeper g_keeper;

// True while the server still holds the connection. Its socket only ever
// carries the events every client receives; those are read and dropped.
bool alive(Display* display) {
    pollfd source{ConnectionNumber(display), POLLIN, 0};
    if (poll(&source, 1, 0) <= 0) return true;
    char byte = 0;
    if (recv(source.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    return true;
}

}  // namespace

bool keepWindowsRedirected() {
    const char* env = std::getenv("DISPLAY");
    const std::string name = env ? env : "";
    std::lock_guard lock(g_keeperMutex);
    if (g_keeper.display && g_keeper.name == name && alive(g_keeper.display)) return true;
    // A connection whose server went away is left as it is: closing it would make
    // Xlib treat the lost server as fatal.
    if (g_keeper.display && alive(g_keeper.display)) XCloseDisplay(g_keeper.display);
    g_keeper = {};
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    keepErrorsOnConnection(display);
    int eventBase = 0;
    int errorBase = 0;
    if (!XCompositeQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return false;
    }
    XCompositeRedirectSubwindows(display, DefaultRootWindow(display), CompositeRedirectAutomatic);
    XSync(display, False);
    g_keeper = {display, name};
    return true;
}

}  // namespace screengrab
