// One X connection of the calling thread, lent to it for one library call. Its errors
// are recorded on the connection itself (a vanished window is a failure of the
// call, never the end of the process), so the process-wide Xlib error handler of
// the host stays untouched.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace screengrab {

class XConnection {
  public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // Null when the server could not be reached (see openError()).
    Display* display() const { return _display; }
    explicit operator bool() const { return _display != nullptr; }
    Window root() const { return DefaultRootWindow(_display); }
    std::string openError() const;

    // Waits for the server to process every request so far; false when one of
    // them failed since the last check. The first failure is then described by
    // failure() and forgotten by the next check.
    bool sync();
    bool failed() const { return _errorCode != 0; }
    std::string failure() const;
    void forgetFailure() { _errorCode = 0; }

  private:
    friend struct ErrorRouting;

    Display* _display = nullptr;
    unsigned char _errorCode = 0;
    unsigned char _requestCode = 0;
    unsigned long _resource = 0;
};

// Keeps the errors of a connection of the library's own away from the process-wide
// handler; an XConnection's errors are recorded, any other's are dropped.
void keepErrorsOnConnection(Display* display);

}  // namespace screengrab
