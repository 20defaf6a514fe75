#include "x_connection_loss.h"

#include <mutex>

// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace x11 {
namespace {

XIOErrorHandler previousHandler = nullptr;
UnwatchedConnectionLoss unwatchedLoss = nullptr;

// Xlib calls the exit handler right after this one returns.
int onIoError(Display* display) {
    if (display->exit_handler != _XDefaultIOErrorExit) return 0;
    if (unwatchedLoss) unwatchedLoss(display);
    return previousHandler ? previousHandler(display) : _XDefaultIOError(display);
}

}  // namespace

void leaveConnectionLossToExitHandlers(UnwatchedConnectionLoss unwatched) {
    static std::once_flag installed;
    std::call_once(installed, [unwatched] {
        unwatchedLoss = unwatched;
        previousHandler = XSetIOErrorHandler(onIoError);
    });
}

ConnectionLoss::ConnectionLoss(Display* display) {
    leaveConnectionLossToExitHandlers();
    XSetIOErrorExitHandler(display, &ConnectionLoss::_onLoss, this);
}

void ConnectionLoss::_onLoss(Display*, void* self) {
    static_cast<ConnectionLoss*>(self)->_lost.store(true);
}

}  // namespace x11
