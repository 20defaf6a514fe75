// The application's host with one more X connection that nothing watches, as a
// library's connection is while Xlib still opens it, read on a thread of its own,
// or on the UI thread with QUORVEL_UNWATCHED_CONNECTION=ui: the end-to-end tests
// take the X server away under it.

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <thread>

#include "host/host_run.h"

// Last: Xlib defines macros that Qt's headers use as names.
#include <X11/Xlib.h>

namespace {

void readOnAThreadOfItsOwn() {
    std::thread([] {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        std::cout << "[UnwatchedConnection] Open on a worker thread" << std::endl;
        XEvent event;
        for (;;) XNextEvent(display, &event);
    }).detach();
}

void readOnTheUiThread() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    auto* readable = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, qApp);
    QObject::connect(readable, &QSocketNotifier::activated, [display] {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    });
    std::cout << "[UnwatchedConnection] Open on the UI thread" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    const char* thread = std::getenv("QUORVEL_UNWATCHED_CONNECTION");
    const bool onUiThread = thread && std::string_view(thread) == "ui";
    return quorvel::host::runHost(argc, argv,
                                  onUiThread ? readOnTheUiThread : readOnAThreadOfItsOwn);
}
