// The end of the X server as a connection of a library's own thread meets it.
// Xlib's default answer to a broken connection is to end the process from the
// thread that noticed it; with several threads each holding a connection, they
// all call exit at once while one of them runs the static destructors. A watched
// connection instead records the loss and its thread ends its loop; ending the
// program is left to the host. After the loss the connection is good only for
// closing: a request from another thread than the one that met the loss can wait
// for ever.
#pragma once

#include <X11/Xlib.h>

#include <atomic>

namespace x11 {

class ConnectionLoss {
  public:
    // Watches `display` from now on; this object must outlive its use.
    explicit ConnectionLoss(Display* display);
    ConnectionLoss(const ConnectionLoss&) = delete;
    ConnectionLoss& operator=(const ConnectionLoss&) = delete;

    // The server has gone; make no more requests on the connection.
    bool lost() const { return _lost.load(); }

  private:
    static void _onLoss(Display* display, void* self);

    std::atomic<bool> _lost{false};
};

// What the process does when a connection without an exit handler of its own
// meets the loss: one Xlib is still opening, or one nobody watches. Xlib ends the
// process from the calling thread as soon as this returns.
using UnwatchedConnectionLoss = void (*)(Display* display);

// Makes Xlib's process-wide I/O error handler leave every connection that has an
// exit handler of its own to that handler, instead of ending the process. The
// connections without one go to `unwatched`, or without it to the handler that
// was there before. Only the first call of each library's copy counts.
void leaveConnectionLossToExitHandlers(UnwatchedConnectionLoss unwatched = nullptr);

}  // namespace x11
