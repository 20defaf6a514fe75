#include "x_connection.h"

#include <X11/Xlibint.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "connection_pool.h"

namespace screengrab {

// The connection of this thread whose errors are being recorded. A connection is
// used only by the thread that opened it, and Xlib reports its errors on that
// thread, so the lookup needs no lock.
thread_local XConnection* tl_openConnection = nullptr;

struct ErrorRouting {
    // Xlib asks this per connection for every error code before it calls the
    // process-wide handler; False swallows the error after it is recorded.
    static Bool takeError(Display* display, XErrorEvent* event, xError*) {
        XConnection* connection = tl_openConnection;
        if (connection && connection->_display == display && connection->_errorCode == 0) {
            connection->_errorCode = event->error_code;
            connection->_requestCode = event->request_code;
            connection->_resource = event->resourceid;
        }
        return False;
    }
};

void keepErrorsOnConnection(Display* display) {
    for (int code = 0; code < 256; ++code) {
        XESetWireToError(display, code, ErrorRouting::takeError);
    }
}

XConnection::XConnection() : _display(borrowDisplay()) {
    if (!_display) return;
    tl_openConnection = this;
}

XConnection::~XConnection() {
    if (!_display) return;
    giveBack(_display);
    if (tl_openConnection == this) tl_openConnection = nullptr;
}

std::string XConnection::openError() const {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return "No X display: DISPLAY is not set";
    return std::string("Cannot open the X display ") + name;
}

bool XConnection::sync() {
    XSync(_display, False);
    return !failed();
}

std::string XConnection::failure() const {
    char text[128] = {};
    XGetErrorText(_display, _errorCode, text, sizeof(text));
    char details[96];
    std::snprintf(details, sizeof(details), " (request %u, resource 0x%lx)", _requestCode,
                  _resource);
    return std::string(text) + details;
}

}  // namespace screengrab
