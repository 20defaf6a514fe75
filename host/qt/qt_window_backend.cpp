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

// Raises the window, then the shown windows it owns (its dialogs). Windows keeps an
// owned window above its owner; without a window manager X11 only has the order
// in which windows were raised.
void raiseWithOwnedWindows(QWindow* window) {
    window->raise();
    for (QWindow* other : QGuiApplication::topLevelWindows()) {
        if (other->transientParent() == window && other->isVisible()) other->raise();
    }
}

}  // namespace

QtWindowBackend::QtWindowBackend(WindowManager& windowManager)
    : _registry(windowManager.registry()),
      _setup(windowManager.registry(), _displays),
      _readiness([this](QWindow* window) { _onReady(window); },
                 [this](WindowHandle window) { return _registry.primaryWindow() == window; }),
      _watcher(windowManager, _setup, _readiness) {}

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
    // On the window only, so that its native window stays the same; a window
    // manager moves it in or out of its layer above the others.
    setWindowFlag(found, Qt::WindowStaysOnTopHint, topmost);
    found->raise();
    if (topmost) return PlatformOutcome::success();
    // Without a window manager X11 has no such layer, only the stacking order: the
    // window goes to the top of the rest, below every window still kept on top.
    for (const WindowHandle other : _windowsOnTop()) {
        if (other != window) _raise(other);
    }
    return PlatformOutcome::success();
}

void QtWindowBackend::showWindow(WindowHandle window) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr || _readiness.showWhenReady(found)) return;
    setShown(found, true);
    found->raise();
}

void QtWindowBackend::_onReady(QWindow* window) {
    window->raise();
    // A window that comes up on top must not cover the toolbar.
    const WindowHandle handle = handleOf(window);
    if (_registry.primaryWindow() == handle || _registry.isSecondary(handle)) {
        enforcePrimaryAboveSecondary();
    }
}

void QtWindowBackend::hideWindow(WindowHandle window) {
    if (QWindow* found = findTopLevelWindow(window)) setShown(found, false);
}

void QtWindowBackend::activateWindow(WindowHandle window) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr) return;
    raiseWithOwnedWindows(found);
    found->requestActivate();
    found->requestUpdate();
}

void QtWindowBackend::requestClose(WindowHandle window) {
    QWindow* found = findTopLevelWindow(window);
    if (found == nullptr) return;
    // Posted, as a close message would be: the caller's reply goes out first.
    QTimer::singleShot(0, found, [found] { found->close(); });
}

void QtWindowBackend::setMousePassthrough(WindowHandle window, bool passthrough) {
    if (QWindow* found = findTopLevelWindow(window)) {
        setWindowFlag(found, Qt::WindowTransparentForInput, passthrough);
    }
}

void QtWindowBackend::setFocusable(WindowHandle window, bool focusable) {
    if (QWindow* found = findTopLevelWindow(window)) {
        setWindowFlag(found, Qt::WindowDoesNotAcceptFocus, !focusable);
    }
}

void QtWindowBackend::enforcePrimaryAboveSecondary() {
    const std::optional<WindowHandle> primary = _registry.primaryWindow();
    if (_zOrderBusy || !primary || !isWindow(*primary)) return;
    _zOrderBusy = true;
    const std::vector<WindowHandle> onTop = _windowsOnTop();
    for (const WindowHandle window : onTop) _raise(window);
    const auto restacked = std::count_if(onTop.begin(), onTop.end(), [this](WindowHandle window) {
        return _registry.isSecondary(window);
    });
    if (restacked > 0) {
        log.line("Ensured primary window stays above " + std::to_string(restacked) +
                 " secondary window(s)");
    }
    _zOrderBusy = false;
}

void QtWindowBackend::_raise(WindowHandle window) {
    if (QWindow* found = findTopLevelWindow(window)) raiseWithOwnedWindows(found);
}

std::vector<WindowHandle> QtWindowBackend::_windowsOnTop() const {
    std::vector<WindowHandle> windows;
    const auto addLive = [&windows](WindowHandle window) {
        if (findTopLevelWindow(window) != nullptr) windows.push_back(window);
    };
    for (const WindowHandle secondary : _registry.secondaryWindows()) addLive(secondary);
    for (const WindowHandle panel : _registry.panelWindows()) addLive(panel);
    if (const std::optional<WindowHandle> primary = _registry.primaryWindow()) addLive(*primary);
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
    // Without a window manager there is no system move: follow the pointer here.
    if (!found->startSystemMove()) QtPointerDrag::start(found);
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
