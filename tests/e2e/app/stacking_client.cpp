// Another program on the desktop that cares where its window stands, for the
// stacking suite. One window, and one of these behaviours:
//   stacking_client fighter X Y W H   a managed window that raises itself whenever
//                                     another window comes above it, until it reads
//                                     "calm" on its input; prints "raised" each time
//   stacking_client popup X Y W H     a window outside the window manager, as a menu
//                                     is; prints "press" for each button press
//   stacking_client locker            a window outside the window manager over the
//                                     whole root, as a screen locker maps; prints
//                                     "map <id> <pid>" and "unmap <id>" for the
//                                     root's other children and "top" or "covered"
//                                     when that changes for its own window
// Each prints "ready <id>" once its window is mapped and ends when its input closes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "root_stacking.h"

namespace {

struct Client {
    Display* display = nullptr;
    Window root = 0;
    Window window = 0;
    std::string mode;
    bool fighting = true;
    std::optional<bool> onTop;
};

// Whether no shown child of the root stands above the window's top level.
bool standsOnTop(const Client& client) {
    const Window own = topLevelWindowOf(client.display, client.window);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(client.display, client.root, &rootReturn, &parent, &children, &count)) {
        return false;
    }
    bool ownSeen = false, covered = false;
    for (unsigned int i = 0; i < count && !covered; ++i) {
        if (children[i] == own) {
            ownSeen = true;
            continue;
        }
        XWindowAttributes attributes{};
        covered = ownSeen && XGetWindowAttributes(client.display, children[i], &attributes) &&
                  attributes.map_state == IsViewable;
    }
    if (children) XFree(children);
    return ownSeen && !covered;
}

long pidOf(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &left, &data) == Success &&
        data != nullptr && items == 1) {
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
}

// A window that closes between the event naming it and a look at it is no reason to
// stop, as for any program watching the root.
int ignoreVanishedWindows(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    std::fprintf(stderr, "stacking_client: X error %d\n", error->error_code);
    std::exit(1);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void onStackingChange(Client& client) {
    if (client.mode == "fighter") {
        if (client.fighting && !standsOnTop(client)) {
            XRaiseWindow(client.display, client.window);
            XFlush(client.display);
            say("raised");
        }
    } else if (client.mode == "locker") {
        const bool top = standsOnTop(client);
        if (client.onTop != top) say(top ? "top" : "covered");
        client.onTop = top;
    }
}

void handle(Client& client, const XEvent& event) {
    switch (event.type) {
        case ButtonPress:
            if (event.xbutton.window == client.window) say("press");
            break;
        case MapNotify:
            if (event.xmap.event == client.root && event.xmap.window != client.window) {
                if (client.mode == "locker") {
                    say("map " + std::to_string(event.xmap.window) + " " +
                        std::to_string(pidOf(client.display, event.xmap.window)));
                }
                onStackingChange(client);
            }
            break;
        case UnmapNotify:
            if (event.xunmap.event == client.root && client.mode == "locker") {
                say("unmap " + std::to_string(event.xunmap.window));
                onStackingChange(client);
            }
            break;
        case ConfigureNotify:
        case CirculateNotify:
            if (event.xany.window == client.root) onStackingChange(client);
            break;
        default:
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Client client;
    client.mode = argc > 1 ? argv[1] : "";
    const bool placed = argc > 5;
    if (client.mode != "locker" &&
        !(placed && (client.mode == "fighter" || client.mode == "popup"))) {
        std::fprintf(stderr, "usage: stacking_client fighter|popup X Y W H | locker\n");
        return 2;
    }
    client.display = XOpenDisplay(nullptr);
    if (!client.display) {
        std::fprintf(stderr, "stacking_client: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreVanishedWindows);
    client.root = DefaultRootWindow(client.display);
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(client.display, client.root, &rootAttributes);
    int x = 0, y = 0, width = rootAttributes.width, height = rootAttributes.height;
    if (placed) {
        x = std::atoi(argv[2]);
        y = std::atoi(argv[3]);
        width = std::atoi(argv[4]);
        height = std::atoi(argv[5]);
    }

    XSetWindowAttributes attributes{};
    attributes.background_pixel = client.mode == "locker" ? 0x101010 : 0xe0c020;
    attributes.override_redirect = client.mode != "fighter";
    attributes.event_mask = ButtonPressMask | StructureNotifyMask;
    client.window =
        XCreateWindow(client.display, client.root, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XStoreName(client.display, client.window, ("Stacking " + client.mode).c_str());
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = width;
    size.height = height;
    XSetWMNormalHints(client.display, client.window, &size);
    if (client.mode != "popup") {
        XSelectInput(client.display, client.root, SubstructureNotifyMask);
    }
    XMapRaised(client.display, client.window);
    for (;;) {
        XEvent event;
        XNextEvent(client.display, &event);
        if (event.type == MapNotify && event.xmap.window == client.window) break;
    }
    say("ready " + std::to_string(client.window));
    onStackingChange(client);

    pollfd watched[2] = {{ConnectionNumber(client.display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string input;
    for (;;) {
        while (XPending(client.display) > 0) {
            XEvent event;
            XNextEvent(client.display, &event);
            handle(client, event);
        }
        if (poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents != 0) {
            char buffer[64];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) break;
            input.append(buffer, static_cast<std::size_t>(got));
            if (input.find("calm") != std::string::npos) client.fighting = false;
        }
    }
    XCloseDisplay(client.display);
    return 0;
}
