#include "connection_pool.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "x_connection.h"
#include "x_connection_loss.h"

// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace screengrab {
namespace {

struct PooledDisplay {
    Display* display;
    std::string name;
    bool lent;
    // The server's end is recorded on the connection instead of ending the process.
    std::shared_ptr<x11::ConnectionLoss> loss;
};

std::mutex g_poolMutex;
// Never destroyed: the connections stay reachable until the process ends.
std::vector<PooledDisplay>& pool() {
    static auto* displays = new std::vector<PooledDisplay>;
    return *displays;
}

std::string displayName() {
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

// Makes every extension's per-display record now, while no other call can see
// the connection: later calls only look the records up.
void prepareExtensions(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    XRenderQueryExtension(display, &eventBase, &errorBase);
    XFixesQueryExtension(display, &eventBase, &errorBase);
    XCompositeQueryExtension(display, &eventBase, &errorBase);
    XRRQueryExtension(display, &eventBase, &errorBase);
    XShmQueryVersion(display, &major, &minor, &pixmaps);
}

}  // namespace

Display* borrowDisplay() {
    const std::string name = displayName();
    {
        std::lock_guard lock(g_poolMutex);
        for (PooledDisplay& pooled : pool()) {
            if (pooled.lent || pooled.name != name || serverGone(pooled.display)) continue;
            pooled.lent = true;
            return pooled.display;
        }
    }
    // Outside the lock: a server that goes away while Xlib opens the connection
    // holds up this caller's thread, never the other borrowers.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    auto loss = std::make_shared<x11::ConnectionLoss>(display);
    keepErrorsOnConnection(display);
    prepareExtensions(display);
    std::lock_guard lock(g_poolMutex);
    pool().push_back({display, name, true, std::move(loss)});
    return display;
}

void giveBack(Display* display) {
    // The errors of this call's last requests arrive now, not in the next call.
    if (!serverGone(display)) XSync(display, False);
    std::lock_guard lock(g_poolMutex);
    const auto pooled = std::find_if(pool().begin(), pool().end(),
                                     [&](const PooledDisplay& p) { return p.display == display; });
    if (pooled != pool().end()) pooled->lent = false;
}

bool serverGone(Display* display) {
    if (display->flags & XlibDisplayIOError) return true;
    pollfd source{ConnectionNumber(display), POLLIN, 0};
    if (poll(&source, 1, 0) <= 0) return false;
    char byte = 0;
    const ssize_t read = recv(source.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (read == 0 || (read < 0 && errno != EAGAIN && errno != EINTR)) return true;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    return false;
}

}  // namespace screengrab
