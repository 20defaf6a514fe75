#include "x_error_trap.h"

#include <atomic>
#include <mutex>

namespace keyhook {
namespace {

std::atomic<Display*> trappedDisplay{nullptr};
// Written only on the thread that uses the trapped connection, where Xlib calls the handler.
int recordedError = Success;
XErrorHandler previousHandler = nullptr;

int handleError(Display* display, XErrorEvent* error) {
    if (display == trappedDisplay.load()) {
        if (recordedError == Success) recordedError = error->error_code;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

void XErrorTrap::trap(Display* display) {
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = XSetErrorHandler(handleError); });
    trappedDisplay.store(display);
}

int XErrorTrap::takeError() {
    const int error = recordedError;
    recordedError = Success;
    return error;
}

}  // namespace keyhook
