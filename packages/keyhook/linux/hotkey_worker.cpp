#include "hotkey_worker.h"

#include <X11/XKBlib.h>
#include <poll.h>

#include "hotkey_grabs.h"
#include "worker_platform.h"
#include "x_connection_loss.h"
#include "x_error_trap.h"

namespace keyhook {
namespace {

class HotkeyWorker {
  public:
    HotkeyWorker(const WorkerContext& context, Display* display)
        : _context(context), _display(display), _loss(display), _grabs(display) {}

    // Until the server goes.
    void run() {
        const int connection = ConnectionNumber(_display);
        for (;;) {
            while (XPending(_display) > 0) {
                XEvent event;
                XNextEvent(_display, &event);
                handleEvent(event);
            }
            if (_loss.lost()) return;
            pollfd watched[] = {{connection, POLLIN, 0}, {_context.requests.readFd(), POLLIN, 0}};
            if (poll(watched, 2, -1) <= 0) continue;  // interrupted
            Request request;
            while (_context.requests.take(request)) handleRequest(request);
        }
    }

  private:
    void handleRequest(const Request& request) {
        switch (request.kind) {
            case RequestKind::registerHotkey:
                registrationTaken(_grabs.add(request.id, request.virtualKey, request.modifiers));
                break;
            case RequestKind::unregisterHotkey:
                _grabs.remove(request.id);
                break;
            case RequestKind::unregisterAll:
                // The grabs are the one record of what is registered, so nothing stays behind.
                _grabs.removeAll();
                break;
        }
    }

    void handleEvent(const XEvent& event) {
        if (event.type == KeyPress) {
            const std::optional<int32_t> id = _grabs.press(event.xkey);
            const hotkey_callback_t callback = currentCallback();
            if (id && callback) callback(*id);
        } else if (event.type == KeyRelease && !isAutoRepeat(event.xkey)) {
            _grabs.release(event.xkey);
        }
    }

    // Without detectable auto-repeat the server sends each repeat as a release and
    // a press with the same time; the release is then not the end of the hold.
    bool isAutoRepeat(const XKeyEvent& release) {
        if (XEventsQueued(_display, QueuedAfterReading) == 0) return false;
        XEvent next;
        XPeekEvent(_display, &next);
        return next.type == KeyPress && next.xkey.keycode == release.keycode &&
               next.xkey.time == release.time;
    }

    const WorkerContext& _context;
    Display* _display;
    x11::ConnectionLoss _loss;
    HotkeyGrabs _grabs;
};

}  // namespace

void runHotkeyWorker(const WorkerContext& context) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        context.state.store(WorkerState::stopped);
        workerStateChanged();
        return;
    }
    x11::XErrorTrap::trap(display);
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    {
        HotkeyWorker worker(context, display);
        context.state.store(WorkerState::ready);
        workerStateChanged();
        worker.run();
    }
    // The server has gone: registrations are taken as before, and nobody reads them.
    x11::XErrorTrap::release(display);
    XCloseDisplay(display);
}

}  // namespace keyhook
