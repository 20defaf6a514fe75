/*
 * Keeps the windows that `_order` lists stacked in order above the root window's other children,
 * using a private xcb connection. The constructor subscribes to substructure events on the root
 * and connects both the socket notifier and a single-shot retry timer to _run. _run drains the
 * events, keeps the root children mapped since then in _mappedLater, and calls _restackOnce while
 * a restack is wanted. _restackOnce reads the stacking through X11RootStack, gets the moves from
 * planStacking and sends them as configure requests, but only when the RestackBudget allows; when
 * it refuses, _backOff arms the timer for the budget's next slot.
 */
#include "host/qt/x11_window_stack.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>

#include "host/host_log.h"

namespace quorvel::host {

namespace {

const LogTag log("[WindowManager]");

constexpr int kRestacksPerSecond = 10;

}  // namespace

X11WindowStack::X11WindowStack(std::function<std::vector<xcb_window_t>()> order)
    : _order(std::move(order)), _budget(kRestacksPerSecond) {
    // On any other platform the object does nothing: _connection stays null, so _run and
    // placeBelowKeptOnTop return at once, and restack only sets _wanted.
    if (QGuiApplication::platformName() != "xcb") return;
    _connection = _own.get();
    if (_connection == nullptr) {
        log.error("Window stacking: no connection to the X server");
        return;
    }
    _root = _own.root();
    _rootStack.emplace(_connection, _root,
                       [this](const xcb_generic_error_t& error) { _onError(error); });
    // Every map and restack of the root's children, whoever makes it.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The flush sends the event-mask change now; otherwise it could wait in xcb's output buffer,
    // and no notify event would arrive until something else flushed.
    xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(_connection);
    _notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(_connection),
                                                  QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { _run(); });
    // Single-shot, and used for two things: it is the back-off delay, and while it is active _run
    // holds back every restack until its timeout calls _run again.
    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, [this] { _run(); });
}

X11WindowStack::~X11WindowStack() {
    // Before the connection it watches goes.
    _notifier.reset();
}

void X11WindowStack::restack() {
    _wanted = true;
    _run();
}

void X11WindowStack::_run() {
    if (_connection == nullptr) return;
    // Events already waiting may show that another program restacked, so this run answers them as
    // well as any explicit request.
    if (_readEvents()) _wanted = true;
    // The loss is logged only once, because disabling the notifier both stops further calls and
    // marks the loss as reported.
    if (xcb_connection_has_error(_connection) != 0) {
        if (_notifier->isEnabled()) {
            log.error("Window stacking: the connection to the X server is lost");
            _notifier->setEnabled(false);
        }
        return;
    }
    if (!_wanted || _retry.isActive()) return;
    _wanted = false;
    // _wanted is cleared before the attempt and set again when the budget refuses, so the pending
    // restack survives until the timer fires.
    if (!_restackOnce()) {
        _wanted = true;
        _backOff();
        return;
    }
    // The replies read events into xcb's queue, where the socket's notifier never
    // sees them: they are handled now, and what they call for on the loop's next turn.
    if (_readEvents()) {
        _wanted = true;
        // A zero-length start runs _run again on the loop's next turn, and isActive keeps other
        // calls out until then; each such run still has to pass the budget.
        _retry.start(0);
    }
}

bool X11WindowStack::_readEvents() {
    bool stackingChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        // Masking off the high bit treats events sent by other clients like the server's own; type
        // 0 is an error reply to a request sent without a check.
        switch (event->response_type & 0x7f) {
            case 0:
                _onError(*reinterpret_cast<const xcb_generic_error_t*>(event));
                break;
            case XCB_MAP_NOTIFY:
                _mappedLater.insert(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
                stackingChanged = true;
                break;
            case XCB_DESTROY_NOTIFY:
                _mappedLater.erase(
                    reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
                break;
            case XCB_REPARENT_NOTIFY: {
                const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
                // A window moved into another parent, such as a manager's frame, is no longer a
                // root child and leaves the set; reparenting to the root does not add a window,
                // only a later map does.
                if (reparent->parent != _root) _mappedLater.erase(reparent->window);
                stackingChanged = true;
                break;
            }
            case XCB_CONFIGURE_NOTIFY:
            case XCB_CIRCULATE_NOTIFY:
                stackingChanged = true;
                break;
            default:
                break;
        }
        // xcb hands each event over as malloc'd memory that the caller must free.
        std::free(event);
    }
    return stackingChanged;
}

bool X11WindowStack::_restackOnce() {
    const std::vector<xcb_window_t> ours = _order();
    if (ours.empty()) return true;
    const X11RootStack::Run run = _rootStack->read(ours, _mappedLater);
    const std::vector<StackingMove> moves = planStacking(run.windows, run.beneath, ours);
    if (moves.empty()) return true;
    // The budget is checked once for the whole plan, so a plan of several moves costs one restack;
    // a plan that is already met costs nothing.
    if (!_budget.take(RestackBudget::Clock::now())) return false;
    for (const StackingMove& move : moves) {
        // With no sibling, stack mode Below puts the window at the bottom of the root's children.
        if (move.sibling == 0) {
            const std::uint32_t bottom = XCB_STACK_MODE_BELOW;
            xcb_configure_window(_connection, move.window, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
        } else {
            // xcb takes the values in mask-bit order, so the sibling comes before the stack mode.
            const std::uint32_t values[] = {move.sibling, XCB_STACK_MODE_ABOVE};
            xcb_configure_window(_connection, move.window,
                                 XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
    }
    xcb_flush(_connection);
    return true;
}

void X11WindowStack::_backOff() {
    if (!_toldBackingOff) {
        _toldBackingOff = true;
        log.line("Another program keeps coming above Quorvel's windows: restacking them at most " +
                 std::to_string(kRestacksPerSecond) + " times a second");
    }
    // For example, if the next slot is 3.2 ms away, ceil gives 4 ms; a slot that is already due
    // gives 0 or less, which is raised to 1 ms.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(_budget.nextAt() -
                                                                   RestackBudget::Clock::now());
    _retry.start(std::max(wait, std::chrono::milliseconds(1)));
}

void X11WindowStack::_onError(const xcb_generic_error_t& error) const {
    // A window may close at any moment, also between the read of the stack and the
    // restack that names it: it then simply stands nowhere.
    if (error.error_code == XCB_WINDOW) return;
    log.error("Window stacking: X error " + std::to_string(error.error_code) + " (request " +
              std::to_string(error.major_code) + "." + std::to_string(error.minor_code) + ") on " +
              hexHandle(error.resource_id));
}

void X11WindowStack::placeBelowKeptOnTop(xcb_window_t window) {
    if (_connection == nullptr) return;
    const std::vector<xcb_window_t> ours = _order();
    if (ours.empty()) {
        const std::uint32_t onTop = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &onTop);
    } else {
        // `ours` is lowest first, so placing the window below its front puts it under every kept
        // window.
        const std::uint32_t values[] = {ours.front(), XCB_STACK_MODE_BELOW};
        xcb_configure_window(_connection, window,
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(_connection);
}

}  // namespace quorvel::host
