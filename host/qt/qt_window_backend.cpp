#include "host/qt/qt_window_backend.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "host/host_log.h"
#include "host/qt/qt_pointer_drag.h"
#include "host/qt/qt_window_lookup.h"
#include "host/window_manager.h"

namespace quorvel::host {

namespace {

const LogTag log("[WindowManager]");

Qt::Edges edgesOf(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::left:
            return Qt::LeftEdge;
        case ResizeEdge::right:
            return Qt::RightEdge;
        case ResizeEdge::top:
            return Qt::TopEdge;
        case ResizeEdge::topLeft:
            return Qt::TopEdge | Qt::LeftEdge;
        case ResizeEdge::topRight:
            return Qt::TopEdge | Qt::RightEdge;
        case ResizeEdge::bottom:
            return Qt::BottomEdge;
        case ResizeEdge::bottomLeft:
            return Qt::BottomEdge | Qt::LeftEdge;
        case ResizeEdge::bottomRight:
            return Qt::BottomEdge | Qt::RightEdge;
    }
    return Qt::BottomEdge | Qt::RightEdge;
}

// Through the QWidget the engine made the window for, if any, so that the
// widget's own state follows.
void setShown(QWindow* window, bool shown) {
    QWidget* widget = QWidget::find(window->winId());
    if (widget != nullptr && widget->windowHandle() == window) {
        widget->setVisible(shown);
    } else {
        window->setVisible(shown);
    }
}

// The stacking rank of a window kept on top: the overlays lowest, then the panels,
// the toolbar, and the program's dialogs, menus and messages above them all.
int rankOf(const WindowRegistry& registry, WindowHandle window) {
    if (registry.isSecondary(window)) return 0;
    if (registry.isPanel(window)) return 1;
    if (registry.primaryWindow() == window) return 2;
    return 3;
}

// The program's dialogs, menus and tooltips bypass the window manager too: nothing
// but the program would stack them above its overlays.
bool keptOnTop(const QWindow* window) {
    const Qt::WindowType type = window->type();
    return window->flags().testFlag(Qt::WindowStaysOnTopHint) || type == Qt::Dialog ||
           type == Qt::Popup || type == Qt::ToolTip;
}

}  // namespace

QtWindowBackend::QtWindowBackend(WindowManager& windowManager)
    : _registry(windowManager.registry()),
      _setup(windowManager.registry(), _displays),
      _readiness([this](QWindow* window) { _onReady(window); },
                 [this](WindowHandle window) { return _registry.primaryWindow() == window; }),
      _shaped([this](bool) { _stack.restack(); }),
      _stack([this] {
          const std::vector<WindowHandle> windows = _windowsOnTop();
          // An overlay's input twin and newest ink, where it has them, go with it.
          return _shaped.withCompanions(std::vector<xcb_window_t>(windows.begin(), windows.end()));
      }),
      _keyboardFocus([](xcb_window_t window) { return findTopLevelWindow(window) != nullptr; }),
      _watcher(windowManager, _setup, _readiness,
               {.created = [this](QWindow* window) { _shaped.track(window); },
                .dialogShown = [this](QWindow* dialog) { _onDialogShown(dialog); },
                .dialogHidden = [this](QWindow* dialog) { _onDialogHidden(dialog); },
                .pressed = [this](QWindow* window) { _onPressed(window); }}) {
    // The program's windows go with the process: the keyboard goes back before.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &_watcher,
                     [this] { _keyboardFocus.giveBack(); });
}

bool QtWindowBackend::isWindow(WindowHandle window) {
    return findTopLevelWindow(window) != nullptr;
}

std::optional<WindowHandle> QtWindowBackend::foregroundWindow() {
    // Without a window manager X11 has no active window to speak of: the window
    // the user last pressed in is the one being dragged.
    QWindow* window = _watcher.lastPressedWindow();
    if (window == nullptr) window = QGuiApplication::focusWindow();
    if (window == nullptr || window->handle() == nullptr) return std::nullopt;
    return handleOf(window);
}

std::optional<ScreenRect> QtWindowBackend::windowRect(WindowHandle window) {
    const QWindow* found = findTopLevelWindow(window);
    if (found == nullptr) return std::nullopt;
    return toNativeRect(found->frameGeometry(), found->screen());
}

PlatformOutcome QtWindowBackend::setWindowRect(WindowHandle window, const ScreenRect& rect) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr) return PlatformOutcome::failure(0);
    found->setGeometry(toLogicalRect(rect));
    return PlatformOutcome::success();
}

PlatformOutcome QtWindowBackend::setWindowTopmost(WindowHandle window, bool topmost) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr) return PlatformOutcome::failure(0);
    // On the window only, so that its native window stays the same.
    setWindowFlag(found, Qt::WindowStaysOnTopHint, topmost);
    if (topmost) {
        _stack.restack();
    } else {
        // The program stacks its windows itself: this one goes to the top of the
        // rest, below every window still kept on top.
        _stack.placeBelowKeptOnTop(static_cast<xcb_window_t>(window));
    }
    return PlatformOutcome::success();
}

void QtWindowBackend::showWindow(WindowHandle window) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr || _readiness.showWhenReady(found)) return;
    setShown(found, true);
    _stack.restack();
}

void QtWindowBackend::_onReady(QWindow*) {
    // A window that comes up on top must not cover the toolbar.
    _stack.restack();
}

void QtWindowBackend::_onPressed(QWindow* window) {
    // No window manager gives the keyboard to the window clicked: a dialog, or the
    // overlay where a text is to be typed, takes it here. The toolbar leaves it
    // where it is.
    const bool wantsKeys = window->type() == Qt::Dialog || _registry.isSecondary(handleOf(window));
    if (wantsKeys && QGuiApplication::focusWindow() != window) _keyboardFocus.take(window);
}

void QtWindowBackend::_onDialogShown(QWindow* dialog) {
    _stack.restack();
    if (QGuiApplication::focusWindow() != dialog)
        _keysBeforeDialog = QGuiApplication::focusWindow();
    _keyboardFocus.take(dialog);
}

void QtWindowBackend::_onDialogHidden(QWindow* dialog) {
    // The keyboard goes back to where it was before the dialog: one of the
    // program's windows, or the window the user had.
    QWindow* before = _keysBeforeDialog;
    _keysBeforeDialog.clear();
    if (before != nullptr && before->isVisible() && QGuiApplication::focusWindow() == dialog) {
        _keyboardFocus.take(before);
    } else {
        _keyboardFocus.giveBack();
    }
}

void QtWindowBackend::hideWindow(WindowHandle window) {
    if (QWindow* found = findTopLevelWindow(window)) setShown(found, false);
}

void QtWindowBackend::activateWindow(WindowHandle window) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr) return;
    _stack.restack();
    _keyboardFocus.take(found);
    found->requestUpdate();
}

void QtWindowBackend::requestClose(WindowHandle window) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr) return;
    // Posted, as a close message would be: the caller's reply goes out first.
    QTimer::singleShot(0, found, [found] { found->close(); });
}

void QtWindowBackend::setMousePassthrough(WindowHandle window, bool passthrough) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr) return;
    setWindowFlag(found, Qt::WindowTransparentForInput, passthrough);
    if (_registry.isSecondary(window)) {
        _shaped.setTakesMouse(found, !passthrough);
        _stack.restack();
    }
    // An overlay that lets the mouse through wants no keys either: the other
    // applications get them back.
    if (passthrough && _registry.isSecondary(window)) _keyboardFocus.giveBack();
}

void QtWindowBackend::setFocusable(WindowHandle window, bool focusable) {
    if (QWindow* found = findTopLevelWindow(window)) {
        setWindowFlag(found, Qt::WindowDoesNotAcceptFocus, !focusable);
    }
}

void QtWindowBackend::enforcePrimaryAboveSecondary() {
    const std::optional<WindowHandle> primary = _registry.primaryWindow();
    if (!primary || !isWindow(*primary)) return;
    _stack.restack();
    const std::vector<WindowHandle> onTop = _windowsOnTop();
    const auto restacked = std::count_if(onTop.begin(), onTop.end(), [this](WindowHandle window) {
        return _registry.isSecondary(window);
    });
    if (restacked > 0) {
        log.line("Ensured primary window stays above " + std::to_string(restacked) +
                 " secondary window(s)");
    }
}

std::vector<WindowHandle> QtWindowBackend::_windowsOnTop() const {
    std::vector<WindowHandle> windows;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->handle() != nullptr && keptOnTop(window)) {
            windows.push_back(handleOf(window));
        }
    }
    std::stable_sort(windows.begin(), windows.end(), [this](WindowHandle a, WindowHandle b) {
        return rankOf(_registry, a) < rankOf(_registry, b);
    });
    return windows;
}

TransparencyChange QtWindowBackend::setTransparentBackground(WindowHandle, bool) {
    // The windows are translucent from creation; X11 has no accent to switch.
    return TransparencyChange::unavailable;
}

bool QtWindowBackend::applyWindowEffect(WindowHandle, std::int32_t, std::uint32_t) {
    // X11 has no backdrop material to apply, and the windows paint their own
    // background: every effect is done as soon as asked.
    return true;
}

MouseCaptureOutcome QtWindowBackend::captureMouse(WindowHandle window) {
    const WindowHandle previous = _mouseGrabber ? handleOf(_mouseGrabber) : 0;
    QWindow* found = findTopLevelWindow(window);
    if (found != nullptr && found->setMouseGrabEnabled(true)) _mouseGrabber = found;
    const WindowHandle holder = _mouseGrabber ? handleOf(_mouseGrabber) : 0;
    return {holder == window, previous, holder};
}

PlatformOutcome QtWindowBackend::releaseMouseCapture() {
    if (_mouseGrabber) _mouseGrabber->setMouseGrabEnabled(false);
    _mouseGrabber.clear();
    return PlatformOutcome::success();
}

SystemVersion QtWindowBackend::systemVersion() {
    return {};
}

void QtWindowBackend::startMoveDrag(WindowHandle window) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr) return;
    // A window kept out of the window manager has no system move, and neither has
    // a desktop without a manager: follow the pointer here.
    if (found->flags().testFlag(Qt::X11BypassWindowManagerHint) || !found->startSystemMove()) {
        QtPointerDrag::start(found, _watcher.lastPressPosition());
    }
}

void QtWindowBackend::startResizeDrag(WindowHandle window, ResizeEdge edge) {
    if (QWindow* found = findTopLevelWindow(window)) found->startSystemResize(edgesOf(edge));
}

ScreenPoint QtWindowBackend::cursorPosition() {
    const QPoint position = QCursor::pos();
    return toNativePoint(position, QGuiApplication::screenAt(position));
}

// The dispatcher keeps whether the cursor is hidden and calls this only on a change,
// so the override cursors never stack.
void QtWindowBackend::setSystemCursorVisible(bool visible) {
    if (visible) {
        QGuiApplication::restoreOverrideCursor();
    } else {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    }
}

// What the platform shows, read back as the cursor state is read elsewhere.
std::optional<bool> QtWindowBackend::systemCursorVisible() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return !cursor || cursor->shape() != Qt::BlankCursor;
}

void QtWindowBackend::startCursorWatch() {
    // The application follows the mouse system-wide with its own library here;
    // the host has no hook of its own to install.
    log.error("Failed to install mouse hook: not available on X11");
    log.line("Cursorwatch tracking started");
}

void QtWindowBackend::stopCursorWatch() {
    log.line("Cursorwatch tracking stopped");
}

std::vector<DisplayRecord> QtWindowBackend::displays() {
    return _displays.displays();
}

void QtWindowBackend::refreshMonitorList() {
    _displays.refresh();
}

std::size_t QtWindowBackend::monitorCount() {
    return _displays.count();
}

std::optional<MonitorHandle> QtWindowBackend::monitorAt(std::size_t index) {
    return _displays.monitorAt(index);
}

std::optional<MonitorHandle> QtWindowBackend::nearestMonitor(WindowHandle window) {
    const QWindow* found = findTopLevelWindow(window);
    return found ? _displays.monitorOf(found->screen()) : std::nullopt;
}

std::optional<MonitorHandle> QtWindowBackend::primaryMonitor() {
    return _displays.monitorOf(QGuiApplication::primaryScreen());
}

std::optional<MonitorAreas> QtWindowBackend::monitorAreas(MonitorHandle monitor) {
    return _displays.areasOf(monitor);
}

std::int64_t QtWindowBackend::lastSystemError() {
    // Qt reports no error codes of the window system.
    return 0;
}

bool QtWindowBackend::showTooltip(const std::string&, std::int32_t, std::int32_t) {
    log.error("ShowNativeTooltip: Tooltip window not created");
    return false;
}

bool QtWindowBackend::hideTooltip() {
    return false;
}

std::vector<WindowHandle> QtWindowBackend::openFileDialogs() {
    std::vector<WindowHandle> dialogs;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Dialog && window->isVisible() && window->handle() != nullptr) {
            dialogs.push_back(handleOf(window));
        }
    }
    return dialogs;
}

}  // namespace quorvel::host
