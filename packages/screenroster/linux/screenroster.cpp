// The display list on X11: a worker thread with its own X connection selects the
// RandR change events and the configuration of the root window, enumerates the
// RandR monitors and calls the host back from there. A pipe plays the part of the Win32 worker
// window's message queue: refresh and shutdown post one byte each.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "common/display_roster.h"
#include "screenroster.h"
#include "x_connection_loss.h"
#include "x_error_trap.h"

namespace {

using screenroster::DisplayRoster;
using screenroster::roster;

constexpr char kMsgRefreshDisplays = 'r';
constexpr char kMsgQuit = 'q';
constexpr double kBaseDpi = 96.0;

// One worker's mailbox and its life, shared by the worker and the caller's side.
struct Worker {
    int mailboxRead = -1;
    int mailboxWrite = -1;
    std::atomic<bool> ready{false};  // its connection is open and watching
    std::atomic<bool> ended{false};

    bool openMailbox() { return pipe2(&mailboxRead, O_CLOEXEC | O_NONBLOCK) == 0; }
    void post(char message) const {
        [[maybe_unused]] const ssize_t written = write(mailboxWrite, &message, 1);
    }
    ~Worker() {
        if (mailboxRead >= 0) close(mailboxRead);
        if (mailboxWrite >= 0) close(mailboxWrite);
    }
};

// Touched only on the caller's thread; the worker keeps its own reference.
std::shared_ptr<Worker> g_worker;
std::atomic<bool> g_initialized{false};

// The scale the desktop asks for through the X resources (Xft.dpi), read from the
// root window each time: the connection's copy is the one from when it opened.
double resourceScale(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20,
                           False, XA_STRING, &type, &format, &items, &remaining,
                           &data) != Success ||
        !data) {
        return 1.0;
    }
    double scale = 1.0;
    if (XrmDatabase resources = XrmGetStringDatabase(reinterpret_cast<const char*>(data))) {
        char* valueType = nullptr;
        XrmValue value{};
        if (XrmGetResource(resources, "Xft.dpi", "Xft.Dpi", &valueType, &value) && value.addr) {
            const double dpi = std::strtod(value.addr, nullptr);
            if (dpi > 0) scale = dpi / kBaseDpi;
        }
        XrmDestroyDatabase(resources);
    }
    XFree(data);
    return scale;
}

// The root window's size as the server has it now (the connection's own copy is
// from when it opened).
bool rootSize(Display* display, unsigned int& width, unsigned int& height) {
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    return XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height,
                        &border, &depth) != 0;
}

// The RandR monitors where the server lists them (RandR 1.5); else, or when the
// query fails, the root window is the one display.
void enumerate_displays(Display* display, bool monitorsListed, DisplayRoster& displays) {
    const double scale = resourceScale(display);
    const Window root = DefaultRootWindow(display);
    int monitorCount = 0;
    XRRMonitorInfo* monitors =
        monitorsListed ? XRRGetMonitors(display, root, True, &monitorCount) : nullptr;
    for (int i = 0; i < monitorCount && !displays.full(); ++i) {
        const XRRMonitorInfo& monitor = monitors[i];
        displays.append(monitor.x, monitor.y, monitor.width, monitor.height, monitor.primary,
                        scale);
    }
    if (monitors) XRRFreeMonitors(monitors);
    if (monitorCount <= 0) {
        unsigned int width = 0;
        unsigned int height = 0;
        if (!rootSize(display, width, height)) {
            const int screen = DefaultScreen(display);
            width = static_cast<unsigned int>(DisplayWidth(display, screen));
            height = static_cast<unsigned int>(DisplayHeight(display, screen));
        }
        displays.append(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), true,
                        scale);
    }
    displays.ensurePrimary();
    // A failed query has been answered by the fallback; its error must not linger.
    x11::XErrorTrap::takeError(display);
}

class WorkerLoop {
  public:
    WorkerLoop(Display* display, const Worker& worker)
        : _display(display), _worker(worker), _loss(display) {
        int major = 0;
        int minor = 0;
        const bool randr = XRRQueryExtension(_display, &_randrEventBase, &_randrErrorBase) &&
                           XRRQueryVersion(_display, &major, &minor);
        _randrEvents = randr && (major > 1 || minor >= 2);
        _monitorsListed = randr && (major > 1 || minor >= 5);
        if (_randrEvents) {
            XRRSelectInput(
                _display, DefaultRootWindow(_display),
                RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        }
        // Monitors can change without any RandR event (a monitor defined or removed on
        // an output, a dock re-tiling one output): the root window's configuration
        // changes with them.
        XSelectInput(_display, DefaultRootWindow(_display), StructureNotifyMask);
    }

    void enumerate(DisplayRoster::Report report) {
        roster().rebuild(
            [this](DisplayRoster& displays) {
                enumerate_displays(_display, _monitorsListed, displays);
            },
            report);
    }

    // Until the mailbox says quit or the server goes. Change events that arrive
    // together are one change.
    void run() {
        for (;;) {
            if (const auto report = takeDisplayChanges()) enumerate(*report);
            if (_loss.lost()) return;
            pollfd sources[] = {{ConnectionNumber(_display), POLLIN, 0},
                                {_worker.mailboxRead, POLLIN, 0}};
            if (poll(sources, 2, -1) < 0) continue;
            if ((sources[1].revents & POLLIN) && !readMailbox()) return;
        }
    }

  private:
    // A RandR change reports the list whatever it holds, as every display change
    // does; a change of the root window alone reports it only when it differs.
    std::optional<DisplayRoster::Report> takeDisplayChanges() {
        std::optional<DisplayRoster::Report> report;
        while (XPending(_display) > 0) {
            XEvent event;
            XNextEvent(_display, &event);
            if (_randrEvents) XRRUpdateConfiguration(&event);
            const int kind = event.type - _randrEventBase;
            if (_randrEvents && (kind == RRScreenChangeNotify || kind == RRNotify)) {
                report = DisplayRoster::Report::always;
            } else if (event.type == ConfigureNotify && !report) {
                report = DisplayRoster::Report::whenChanged;
            }
        }
        return report;
    }

    // False once a quit message was read.
    bool readMailbox() {
        char messages[64];
        const ssize_t count = read(_worker.mailboxRead, messages, sizeof(messages));
        for (ssize_t i = 0; i < count; ++i) {
            if (messages[i] == kMsgQuit) return false;
            if (messages[i] == kMsgRefreshDisplays) enumerate(DisplayRoster::Report::always);
        }
        return true;
    }

    Display* _display;
    const Worker& _worker;
    x11::ConnectionLoss _loss;
    bool _randrEvents = false;
    bool _monitorsListed = false;
    int _randrEventBase = 0;
    int _randrErrorBase = 0;
};

void screenroster_window_thread(std::shared_ptr<Worker> worker) {
    if (Display* display = XOpenDisplay(nullptr)) {
        // An X error (a monitor gone between two requests) is a failed query, never
        // the end of the process.
        x11::XErrorTrap::trap(display);
        XrmInitialize();
        WorkerLoop loop(display, *worker);
        loop.enumerate(DisplayRoster::Report::never);
        // Ready only once the list is there, so the first read after init finds it.
        worker->ready.store(true);
        screenroster::workerStateChanged();
        loop.run();
        x11::XErrorTrap::release(display);
        XCloseDisplay(display);
    }
    worker->ended.store(true);
    screenroster::workerStateChanged();
}

// A worker kept from a start that timed out is still the one to wait for while it
// runs; only a worker that has ended is replaced, so retries never pile up workers.
bool startWorkerUnlessRunning() {
    if (g_worker && !g_worker->ended.load()) return true;
    auto worker = std::make_shared<Worker>();
    if (!worker->openMailbox()) return false;
    try {
        std::thread(screenroster_window_thread, worker).detach();
    } catch (const std::system_error&) {
        return false;
    }
    g_worker = std::move(worker);
    return true;
}

}  // namespace

extern "C" {

int32_t screenroster_init(void) {
    if (g_initialized.load()) return SCREENROSTER_OK;
    if (!startWorkerUnlessRunning()) return SCREENROSTER_ERROR_THREAD;
    const std::shared_ptr<Worker> worker = g_worker;
    if (!screenroster::waitForWorker(
            [&worker] { return worker->ready.load() || worker->ended.load(); }) ||
        !worker->ready.load()) {
        return SCREENROSTER_ERROR_WINDOW;
    }
    g_initialized.store(true);
    return SCREENROSTER_OK;
}

void screenroster_refresh(void) {
    if (g_initialized.load() && g_worker) g_worker->post(kMsgRefreshDisplays);
}

void screenroster_shutdown(void) {
    if (!g_initialized.load()) return;
    if (g_worker) g_worker->post(kMsgQuit);
    g_worker.reset();
    g_initialized.store(false);
    roster().forgetCallbackAndList();
}

}  // extern "C"
