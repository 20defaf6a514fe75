/*
 * An application-wide event filter that follows each top-level window of the engine from native
 * creation through show and move to destruction, and reports it on the window event stream. A
 * title set before the native window exists gets its flags from QtWindowSetup, which avoids
 * recreating the window. When the surface is created, the handle is recorded in _seen and the
 * window is held unmapped. The show path then tracks the window in the registry, applies its setup
 * and sends "created". Dialogs go to their own reactions. Pen events on registered non-toolbar
 * windows become stylus samples, unless a stylus drag in progress takes them to move its window.
 * Only tablet events handled here are ever consumed; every other event continues to its target.
 */
#include "host/qt/qt_window_watcher.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTabletEvent>
#include <QWidget>
#include <chrono>

#include "host/host_log.h"
#include "host/qt/qt_window_lookup.h"
#include "host/qt/qt_window_readiness.h"
#include "host/qt/qt_window_setup.h"
#include "host/window_manager.h"

namespace quorvel::host {

namespace {

const LogTag log("[WindowManager]");

// Windows of the application itself; dialogs, menus and tooltips are the
// toolkit's own.
bool isEngineWindow(const QWindow* window) {
    const Qt::WindowType type = window->type();
    // Tool windows count as well as plain windows, but only top-level ones.
    return window->isTopLevel() && (type == Qt::Window || type == Qt::Tool);
}

std::int64_t millisecondsSinceBoot() {
    using namespace std::chrono;
    // The steady clock is used so the timestamp does not jump when the wall clock is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

StylusPhase phaseOf(const QTabletEvent* event) {
    switch (event->type()) {
        case QEvent::TabletPress:
            return StylusPhase::down;
        case QEvent::TabletRelease:
            return StylusPhase::up;
        default:
            // Any other tablet event, such as a move, is an update while a button is down and a
            // hover otherwise.
            return event->buttons() != Qt::NoButton ? StylusPhase::update : StylusPhase::hover;
    }
}

}  // namespace

QtWindowWatcher::QtWindowWatcher(WindowManager& windowManager, QtWindowSetup& setup,
                                 QtWindowReadiness& readiness, Reactions reactions)
    : _windowManager(windowManager),
      _setup(setup),
      _readiness(readiness),
      _reactions(std::move(reactions)) {
    // A filter on the application sees the events of every object, so both QWidget and QWindow
    // events arrive here.
    QCoreApplication::instance()->installEventFilter(this);
}

QtWindowWatcher::~QtWindowWatcher() {
    // The application object may already be gone during teardown.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

WindowSnapshot QtWindowWatcher::snapshotOf(const QWindow* window) {
    WindowSnapshot snapshot;
    snapshot.hwnd = handleOf(window);
    snapshot.className = window->metaObject()->className();
    snapshot.title = window->title().toStdString();
    // The frame geometry includes the frame, and it is given in device pixels of the window's
    // current screen.
    snapshot.dimensions = toNativeRect(window->frameGeometry(), window->screen());
    snapshot.style = static_cast<std::int64_t>(window->flags().toInt());
    // An owner without a platform window is left out, since handleOf would create one through
    // winId().
    if (const QWindow* owner = window->transientParent(); owner && owner->handle()) {
        snapshot.owner = handleOf(owner);
    }
    snapshot.processId = QCoreApplication::applicationPid();
    snapshot.threadId = static_cast<std::int64_t>(gettid());
    snapshot.isVisible = window->isVisible();
    const QWidget* widget = QWidget::find(window->winId());
    // A window with no widget counts as enabled.
    snapshot.isEnabled = widget == nullptr || widget->isEnabled();
    return snapshot;
}

bool QtWindowWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange) {
        _onTitled(qobject_cast<QWidget*>(watched));
        return false;
    }
    // A window held until it is ready gets no show of its own when the engine shows
    // its widget; the widget's show comes before the window would be mapped.
    if (event->type() == QEvent::Show) {
        // This is a widget's show, which comes before its window is mapped; a held window relies
        // on this because its QWindow gets no Show of its own.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow()) {
            if (QWindow* window = widget->windowHandle(); window && isEngineWindow(window)) {
                _onShown(window);
            }
            // Every top-level widget returns here, so the QWindow branch below only sees QWindow
            // objects.
            return false;
        }
    }
    if (event->type() == QEvent::TabletLeaveProximity) {
        _onPenOutOfRange(static_cast<QTabletEvent*>(event));
        return false;
    }
    auto* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr) return false;
    // Dialogs are checked first because isEngineWindow rejects them.
    if (window->isTopLevel() && window->type() == Qt::Dialog) return _onDialogEvent(window, event);
    if (!isEngineWindow(window)) return false;
    switch (event->type()) {
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
                _onCreated(window);
            } else {
                // The other surface event is the about-to-be-destroyed one, so the native id can
                // still be read in _onDestroyed.
                _onDestroyed(window);
            }
            return false;
        case QEvent::Show:
            _onShown(window);
            return false;
        case QEvent::Move:
            _onMoved(window);
            return false;
        case QEvent::MouseButtonPress:
            _lastPressed = window;
            // The position is global and in logical coordinates.
            _lastPressPosition = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            _reactions.pressed(window);
            return false;
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            // This is the only case whose result can stop the event.
            return _onTablet(window, static_cast<QTabletEvent*>(event));
        default:
            return false;
    }
}

void QtWindowWatcher::_onTitled(QWidget* widget) {
    // Only a window still without its native window can take its flags for free.
    if (widget == nullptr || !widget->isWindow() || widget->internalWinId() != 0 || !_listening()) {
        return;
    }
    _setup.prepare(widget, widget->windowTitle().toStdString());
}

void QtWindowWatcher::_onCreated(QWindow* window) {
    const WindowHandle handle = handleOf(window);
    log.line("Intercepting window creation for HWND: " + hexHandle(handle));
    _seen.insert(handle);
    // The window is held here because the surface exists before the engine shows the window.
    _readiness.hold(window);
    _reactions.created(window);
    // A title given before the native window exists is known now; others are
    // set up when first shown, still before they are mapped.
    if (!window->title().isEmpty()) _onShown(window);
}

void QtWindowWatcher::_onShown(QWindow* window) {
    // A window with no platform window is skipped so that handleOf does not create one.
    if (window->handle() == nullptr || !_listening()) return;
    const WindowHandle handle = handleOf(window);
    const std::string title = window->title().toStdString();
    const std::optional<WindowRegistry::Role> role = _windowManager.registry().track(handle, title);
    // A window the registry returns no role for is neither set up nor reported.
    if (!role) return;
    _setup.apply(window, *role, title);
    // "Created" is sent from the show path rather than at surface creation, so that it carries the
    // window's title.
    _windowManager.windowEvents()->send(createdEvent(snapshotOf(window)));
}

void QtWindowWatcher::_onDestroyed(QWindow* window) {
    const WindowHandle handle = handleOf(window);
    // The readiness entry is dropped even when no one listens, so that no stale handle stays held.
    _readiness.forget(handle);
    // Only a handle seen at creation is reported. Erasing it means a second destroy of the same
    // handle sends nothing.
    if (_seen.erase(handle) == 0 || !_listening()) return;
    _windowManager.forgetDestroyedWindow(handle);
    WindowSnapshot snapshot = snapshotOf(window);
    // A window being destroyed has no meaningful geometry left.
    snapshot.dimensions.reset();
    _windowManager.windowEvents()->send(destroyedEvent(snapshot, millisecondsSinceBoot()));
}

void QtWindowWatcher::_onMoved(QWindow* window) {
    // Moves are reported only for windows whose surface creation passed through this filter.
    if (window->handle() == nullptr || !_seen.contains(handleOf(window)) || !_listening()) {
        return;
    }
    _windowManager.windowEvents()->send(movedEvent(snapshotOf(window)));
}

bool QtWindowWatcher::_onDialogEvent(QWindow* dialog, const QEvent* event) {
    switch (event->type()) {
        case QEvent::PlatformSurface:
            if (static_cast<const QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
                QtWindowSetup::applyToDialog(dialog);
            }
            break;
        case QEvent::Show:
            _reactions.dialogShown(dialog);
            break;
        case QEvent::Hide:
            _reactions.dialogHidden(dialog);
            break;
        case QEvent::MouseButtonPress:
            _reactions.pressed(dialog);
            break;
        default:
            break;
    }
    return false;
}

bool QtWindowWatcher::_onTablet(QWindow* window, QTabletEvent* event) {
    HostEventStream* stylusEvents = _windowManager.stylusEvents();
    // With no listener, the event is not taken, so Qt goes on to make mouse events from it as
    // usual.
    if (stylusEvents == nullptr || !stylusEvents->hasListener()) return false;
    // A drag in progress comes first and works on any engine window, the toolbar included.
    if (_continueStylusDrag(event)) {
        event->accept();
        return true;
    }
    const WindowHandle handle = handleOf(window);
    const std::optional<std::int32_t> index = _windowManager.registry().indexOf(handle);
    // The toolbar's pen input stays ordinary pointer input.
    if (!index || *index == 0) return false;

    // Scaled like every other geometry the host reports: by the screen's ratio.
    const QScreen* screen = window->screen();
    // The event position is window-local and logical. Example: (10.5,20) at ratio 2 is sent as
    // (21,40).
    const QPointF position = event->position() * (screen ? screen->devicePixelRatio() : 1.0);
    _sendStylus(StylusSample{
        .phase = phaseOf(event),
        .pointerId = event->pointingDevice()->systemId(),
        .x = position.x(),
        .y = position.y(),
        .pressure = event->pressure(),
        .timestampMs = static_cast<std::int64_t>(event->timestamp()),
        .isInverted = event->pointerType() == QPointingDevice::PointerType::Eraser,
        .barrelPressed = (event->buttons() & (Qt::MiddleButton | Qt::RightButton)) != 0,
        .target = handle,
        .targetIndex = *index});
    // Accepted, so that no mouse event is made from it: the overlay's pen input
    // reaches the application only as stylus events.
    event->accept();
    return true;
}

void QtWindowWatcher::_sendStylus(StylusSample sample) {
    // The sample is sent first, then the map is updated: a leave removes the pen, and any other
    // sample becomes its last known one.
    _windowManager.stylusEvents()->send(stylusEvent(sample));
    if (sample.phase == StylusPhase::leave) {
        _pensInRange.erase(sample.pointerId);
    } else {
        _pensInRange[sample.pointerId] = sample;
    }
}

void QtWindowWatcher::_onPenOutOfRange(const QTabletEvent* event) {
    const auto pen = _pensInRange.find(event->pointingDevice()->systemId());
    // A pen with no overlay sample yet gets no leave.
    if (pen == _pensInRange.end()) return;
    StylusSample leave = pen->second;
    // The entry is removed before the listener check, so it does not linger when no one listens.
    _pensInRange.erase(pen);
    const HostEventStream* stylusEvents = _windowManager.stylusEvents();
    if (stylusEvents == nullptr || !stylusEvents->hasListener()) return;
    // A window gone since its last sample has nobody to tell.
    const std::optional<std::int32_t> index = _windowManager.registry().indexOf(leave.target);
    // The index is looked up again; if the window is no longer registered, nothing is sent.
    if (!index) return;
    leave.targetIndex = *index;
    leave.phase = StylusPhase::leave;
    // The leave keeps the last position, pointer and target, with pressure set to zero.
    leave.pressure = 0;
    leave.timestampMs = static_cast<std::int64_t>(event->timestamp());
    _sendStylus(leave);
}

bool QtWindowWatcher::_continueStylusDrag(QTabletEvent* event) {
    StylusDrag& drag = _windowManager.stylusDrag();
    if (!drag.active || !drag.window) return false;
    QWindow* dragged = findTopLevelWindow(*drag.window);
    if (dragged == nullptr) return false;
    const std::int64_t pointer = event->pointingDevice()->systemId();
    // A pointer of 0 means the drag has no pen yet, so the first pen to arrive here binds it.
    // Events from other pens fall through to normal handling.
    if (drag.pointer == 0) drag.pointer = pointer;
    if (drag.pointer != pointer) return false;

    if (event->type() == QEvent::TabletMove) {
        const ScreenPoint pen = toNativePoint(event->globalPosition().toPoint(), dragged->screen());
        const ScreenRect current = toNativeRect(dragged->frameGeometry(), dragged->screen());
        // The window follows the pen in device pixels, at the size it has now. Example: start
        // point (100,100), start origin (500,300) and pen at (130,90) give the top-left (530,290),
        // which is then converted to logical coordinates on the screen under that corner.
        dragged->setPosition(toLogicalRect({pen.x - drag.startPoint.x + drag.startOrigin.x,
                                            pen.y - drag.startPoint.y + drag.startOrigin.y,
                                            current.width, current.height})
                                 .topLeft());
    } else if (event->type() == QEvent::TabletRelease) {
        log.line("Stylus drag ended (pointer up)");
        // For the bound pen, press events are taken here without moving anything.
        drag.clear();
    }
    return true;
}

bool QtWindowWatcher::_listening() const {
    const HostEventStream* windowEvents = _windowManager.windowEvents();
    // With no stream or no listener, nothing is reported and nothing new is set up.
    return windowEvents != nullptr && windowEvents->hasListener();
}

}  // namespace quorvel::host
