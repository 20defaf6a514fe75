#include "windows/toolbar/toolbar_window.h"

#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "theme.h"
#include "utils/detached_task.h"
#include "windows/toolbar/drag_to_move_area.h"
#include "windows/toolbar/hover_area.h"
#include "windows/toolbar/size_interceptor.h"
#include "windows/toolbar/toolbar_buttons.h"
#include "windows/toolbar/toolbar_capture.h"
#include "windows/toolbar/toolbar_layout.h"
#include "windows/toolbar/toolbar_screenshot.h"
#include "windows/toolbar/toolbar_tooltip.h"
#include "windows/toolbar/toolbar_utils.h"
#include "windows/toolbar/toolbar_video_recording.h"

namespace quorvel {

namespace {

const LogTag log("[ToolbarWindow]");

constexpr int kButtonsInset = 8;
constexpr std::int64_t kCursorCheckIntervalMs = 400;
// The drawing area when neither the displays nor an overlay are known.
constexpr double kFallbackAreaWidth = 1920.0;
constexpr double kFallbackAreaHeight = 1080.0;

// Starts a task that the caller does not wait for; what escapes it is logged.
void detach(QCoro::Task<> task, const char* what) {
    detachTask(std::move(task), "ToolbarWindow", what);
}

// One axis of the clamping: `start` moved so that [start, start + extent) keeps the
// margin to the area's end, then to its start (the start wins when it does not fit).
double clampAxis(double start, double extent, double areaStart, double areaEnd) {
    constexpr double margin = ToolbarWindow::kAreaMargin;
    if (start + extent > areaEnd - margin) start = areaEnd - extent - margin;
    if (start < areaStart + margin) start = areaStart + margin;
    return start;
}

}  // namespace

bool ToolbarWindow::loadIconFont(const std::string& assetDirectory) {
    const QString path = QDir(QString::fromStdString(assetDirectory))
                             .filePath("fonts/FluentSystemIcons-Regular.ttf");
    return QFontDatabase::addApplicationFont(path) >= 0;
}

ToolbarWindow::ToolbarWindow(WindowManagerService& windowService, ExitCallback exit,
                             AnnotationState& annotationState, CoordinateService& coordinateService,
                             HotkeyService& hotkeyService, QWidget* parent)
    : QWidget(parent),
      _windowService(windowService),
      _exit(std::move(exit)),
      _annotationState(annotationState),
      _coordinateService(coordinateService),
      _hotkeyService(hotkeyService),
      _snackBar(std::make_unique<SnackBar>(this)),
      _captureTool(selectedTool, annotationState, windowService),
      _capture(
          new ToolbarCapture(windowService, annotationState, coordinateService, *_snackBar, this)),
      _screenshots(new ScreenshotFlow(_captureFlowServices())),
      _recording(new RecordingFlow(_captureFlowServices())) {
    _initializeHotkeys();
    // Owned by this widget; everything below it takes its colours from it.
    new ThemedShell(*new ThemeProvider(_annotationState.isDarkMode, this), this);
    _tooltipHideTimer.setSingleShot(true);
    connect(&_tooltipHideTimer, &QTimer::timeout, this, [this] { _clearTooltip(); });
    // A click gives the toolbar the keyboard, for the undo and redo keys.
    setFocusPolicy(Qt::ClickFocus);
    _background = new HoverArea(
        {.onEnter =
             [this] {
                 detach(enforceSystemCursorShownIfNeeded(true), "showing the system cursor");
             },
         .onHover =
             [this] {
                 detach(enforceSystemCursorShownIfNeeded(false), "showing the system cursor");
             }},
        nullptr);
    auto* backgroundLayout = new QVBoxLayout(_background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    _dragArea = new DragToMoveArea(
        _windowService, [this] { return _toolbarHwnd; }, _background);
    backgroundLayout->addWidget(_dragArea);
    auto* buttonsLayout = new QVBoxLayout(_dragArea);
    buttonsLayout->setContentsMargins(kButtonsInset, kButtonsInset, kButtonsInset, kButtonsInset);
    _buildButtons();
    _sizeInterceptor = new SizeInterceptor(
        _background, [this](const Size& size) { resizeToolbarWindow(size); }, this,
        [this] { return _contentSize(); });

    // The overlays let the mouse through exactly while the cursor is the tool.
    _toolToken = _annotationState.currentTool.addListener([this] { _onCurrentToolChanged(); });
    selectedTool = std::nullopt;
    selectedTool.addListener([this] { _buttons->update(); });
    _recordingToken = _annotationState.isRecording.addListener([this] { _buttons->update(); });

    QTimer::singleShot(0, this, [this] { _afterFirstFrame(); });
    detach(_watchToolbarWindow(), "watching the toolbar window");
    QTimer::singleShot(0, this, [this] {
        detach(_initializeCoordinateService(), "the coordinate service start");
    });
}

ToolbarWindow::~ToolbarWindow() {
    _annotationState.currentTool.removeListener(_toolToken);
    _annotationState.isRecording.removeListener(_recordingToken);
    if (_displayChangeToken) _coordinateService.removeDisplayChangeListener(*_displayChangeToken);
    if (_toolbarHwnd) _coordinateService.unregisterWindow(*_toolbarHwnd);
    // The buttons read members of this object while they go.
    delete _sizeInterceptor;
}

QWidget* ToolbarWindow::content() const {
    return _sizeInterceptor;
}

Size ToolbarWindow::_contentSize() const {
    const QSizeF buttons = _buttons->layoutSize();
    return Size{buttons.width() + 2 * kButtonsInset, buttons.height() + 2 * kButtonsInset};
}

void ToolbarWindow::_buildButtons() {
    delete _buttons;
    _buttons = new ToolbarButtons(*this, _annotationState, _isVertical, _dragArea);
    auto* hover = new TooltipHover(*this, _buttons);
    for (QWidget* entry : _buttons->entries()) {
        if (dynamic_cast<ToolbarEntry*>(entry)) entry->installEventFilter(hover);
    }
    _dragArea->layout()->addWidget(_buttons);
}

void ToolbarWindow::keyPressEvent(QKeyEvent* event) {
    if (!_hotkeyService.handleLocalKeyEvent(*event)) QWidget::keyPressEvent(event);
}

void ToolbarWindow::_initializeHotkeys() {
    try {
        // The service outlives the toolbar: a press after it went does nothing.
        const std::optional<std::string> missing =
            _hotkeyService.init([self = QPointer<ToolbarWindow>(this)](ScreenshotMode mode) {
                if (self) self->handleScreenshotMode(mode);
            });
        if (missing) {
            // The user pressing a hotkey would otherwise see nothing happen.
            const std::string notice = "System-wide hotkeys unavailable: " + *missing;
            log.line(notice);
            _hotkeysNotice = QString::fromStdString(notice);
        }
    } catch (const std::exception& error) {
        // The library is missing or there is no X server for the grabs; the
        // toolbar works without the system-wide hotkeys.
        log.line("System-wide hotkeys unavailable: " + errorText(error));
    }
}

void ToolbarWindow::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ThemeProvider::of(this).background);
}

// --- Tool selection ---

void ToolbarWindow::_onCurrentToolChanged() {
    std::optional<Tools> tool = _annotationState.currentTool();
    if (tool == Tools::cursor) tool = std::nullopt;
    selectedTool = tool;
    _updatePassthrough(tool.has_value());
}

void ToolbarWindow::_updatePassthrough(bool drawingToolActive) {
    _captureTool.updatePassthrough(drawingToolActive);
}

void ToolbarWindow::_activateDrawingWindow() {
    if (const auto overlay = _windowService.getDrawingWindow()) {
        detach(_windowService.activateWindow(overlay->hwnd), "activating the overlay");
    }
}

void ToolbarWindow::_selectTool(Tools tool) {
    selectedTool = tool;
    _annotationState.setTool(tool);
    _activateDrawingWindow();
    _updatePassthrough(tool != Tools::cursor);
}

void ToolbarWindow::toggleTool(Tools tool) {
    // Another tool ends a capture mode's selection; the chosen tool takes over.
    const std::optional<Tools> shown = selectedTool();
    _annotationState.captureModes.cancel();
    if (shown == tool) {
        selectedTool = std::nullopt;
        _annotationState.setTool(Tools::cursor);
        _annotationState.toolOptionsVisible = false;
        _updatePassthrough(false);
        return;
    }
    if (_annotationState.toolOptionsVisible() && selectedTool()) {
        _annotationState.toolOptionsVisible = false;
    }
    if (tool == Tools::screenshot) {
        _screenshots->startScreenshotToolMode();
        return;
    }
    _selectTool(tool);
}

void ToolbarWindow::handleDropdownTap(Tools tool, QWidget* dropdown) {
    const std::optional<Tools> shown = selectedTool();
    _annotationState.captureModes.cancel();
    if (shown == tool) {
        // Every opening stands under the pressed button, on the toolbar's display.
        if (!_annotationState.toolOptionsVisible()) updateButtonPositionForDialog(dropdown);
        _annotationState.toolOptionsVisible = !_annotationState.toolOptionsVisible();
        return;
    }
    updateButtonPositionForDialog(dropdown);
    _selectTool(tool);
    _annotationState.toolOptionsVisible = true;
}

void ToolbarWindow::selectCursor() {
    _annotationState.toolOptionsVisible = false;
    _annotationState.hideTextInput = !_annotationState.hideTextInput();
    // Through none, so that every tool listener hears the cursor again.
    if (!selectedTool()) _annotationState.currentTool = std::nullopt;
    selectedTool = std::nullopt;
    _annotationState.setTool(Tools::cursor);
    _updatePassthrough(false);
}

void ToolbarWindow::clearAll() {
    _annotationState.clearAllStrokes();
}

void ToolbarWindow::toggleTheme() {
    _annotationState.isDarkMode = !_annotationState.isDarkMode();
}

void ToolbarWindow::rotate() {
    _isVertical = !_isVertical;
    _buildButtons();
}

void ToolbarWindow::exitApplication() {
    _exit(0);
}

CaptureFlowServices ToolbarWindow::_captureFlowServices() {
    return {_windowService,
            _annotationState,
            *_capture,
            _captureTool,
            CaptureReport(*_snackBar, this),
            this};
}

void ToolbarWindow::handleScreenshotMode(ScreenshotMode mode) {
    switch (mode) {
        case ScreenshotMode::fullscreen:
            _screenshots->captureFullScreen();
            break;
        case ScreenshotMode::cropped:
            _screenshots->startScreenshotToolMode();
            break;
        case ScreenshotMode::videoRecording:
            _recording->toggleVideoRecording();
            break;
        case ScreenshotMode::repeatLastRegion:
            _screenshots->captureRepeatLastRegion();
            break;
        case ScreenshotMode::immediateCapture:
            _screenshots->startImmediateCaptureMode();
            break;
    }
}

void ToolbarWindow::updateButtonPositionForDialog(QWidget* dropdown) {
    // From the cached toolbar frame at once, so that the card opens in its place and
    // on its display; the host is asked only while no frame is known.
    if (_anchorDialogNow(dropdown)) return;
    detach(_anchorDialog(dropdown), "anchoring the options card");
}

Point ToolbarWindow::_dialogAnchor(const QWidget& dropdown, const WindowFrame& toolbar,
                                   const Point& overlayOrigin) const {
    const double r = _viewDevicePixelRatio();
    const QRect box(dropdown.mapTo(dropdown.window(), QPoint(0, 0)), dropdown.size());
    const double tx = toolbar.x / r, ty = toolbar.y / r;
    const double tw = toolbar.width / r, th = toolbar.height / r;
    const double ox = overlayOrigin.x / r, oy = overlayOrigin.y / r;
    // The button's box is in the toolbar view's logical pixels already.
    return toolbar.width >= toolbar.height
               ? Point{box.left() + tx - ox + box.width() / 2.0, ty + th - oy}
               : Point{tx + tw - ox, box.top() + ty - oy + box.height() / 2.0};
}

bool ToolbarWindow::_anchorDialogNow(QWidget* dropdown) {
    const auto& toolbar = _windowService.cachedToolbarFrame();
    if (!dropdown || !toolbar || !_overlayOfToolbarCentre(*toolbar, true) || !_toolbarDisplayId) {
        return false;
    }
    const auto display = _coordinateService.getSystem(*_toolbarDisplayId);
    if (!display) return false;
    // The overlay covers its display.
    _annotationState.toolOptionsAnchor =
        _dialogAnchor(*dropdown, *toolbar, display->bounds().topLeft());
    _annotationState.toolOptionsDisplayId = _toolbarDisplayId;
    return true;
}

std::optional<WindowInfo> ToolbarWindow::_overlayOfToolbarCentre(const WindowFrame& toolbar,
                                                                 bool logChange) {
    const double cx = toolbar.x + toolbar.width / 2, cy = toolbar.y + toolbar.height / 2;
    for (const DisplayCoordinateSystem& display : _coordinateService.displays()) {
        const Rect& b = display.bounds();
        if (!(b.left <= cx && cx < b.right && b.top <= cy && cy < b.bottom)) continue;
        auto overlay = _windowService.getDrawingWindowByDisplayIndex(display.index());
        if (overlay && display.id() != _toolbarDisplayId) {
            if (logChange) {
                log.line("Dialog detection: " + _toolbarDisplayId.value_or("null") + " -> " +
                         display.id());
            }
            _toolbarDisplayId = display.id();
        }
        return overlay;
    }
    return std::nullopt;
}

QCoro::Task<> ToolbarWindow::_anchorDialog(QPointer<QWidget> dropdown) {
    QPointer<ToolbarWindow> self(this);
    WindowManagerService& service = _windowService;
    try {
        if (_coordinateService.displayCount() == 0) {
            log.line("No displays available, skipping dialog positioning");
            co_return;
        }
        if (!dropdown) co_return;
        const auto toolbar = co_await service.getToolbarWindowFrame();
        if (!self || !toolbar) co_return;
        auto overlay = _overlayOfToolbarCentre(*toolbar, true);
        if (!overlay) overlay = service.getDrawingWindow();
        if (!overlay) co_return;
        const auto origin = co_await service.getWindowFrameTopLeft(overlay->hwnd);
        if (!self || !origin || !dropdown) co_return;
        _annotationState.toolOptionsAnchor =
            _dialogAnchor(*dropdown, *toolbar, Point{origin->x, origin->y});
        _annotationState.toolOptionsDisplayId = _toolbarDisplayId;
    } catch (const std::exception&) {
        // The card keeps the anchor it had.
    }
}

// --- Start-up and the toolbar's host window ---

double ToolbarWindow::_viewDevicePixelRatio() const {
    return devicePixelRatioF();
}

void ToolbarWindow::_afterFirstFrame() {
    _devicePixelRatio = _viewDevicePixelRatio();
    if (QWindow* handle = window()->windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, [this] { didChangeMetrics(); });
    }
    _updatePassthrough(false);
}

QCoro::Task<> ToolbarWindow::_watchToolbarWindow() {
    QPointer<ToolbarWindow> self(this);
    std::optional<WindowInfo> toolbar;
    try {
        toolbar = co_await _windowService.waitForToolbarWindow();
    } catch (const TimeoutException&) {
        co_return;  // the window never came: nothing to watch
    }
    if (!self) co_return;
    _toolbarHwnd = toolbar->hwnd;
    update();
    _windowEventSubscription = _windowService.windowEvents().listen(
        [this](const WindowInfo& event) { _onWindowEvent(event); });
}

void ToolbarWindow::_onWindowEvent(const WindowInfo& window) {
    if (window.isDestroyed() && window.hwnd == _toolbarHwnd) _exit(0);
}

// --- Display tracking ---

QCoro::Task<> ToolbarWindow::_initializeCoordinateService() {
    QPointer<ToolbarWindow> self(this);
    try {
        co_await _coordinateService.initialize(_windowService);
        if (!self) co_return;
        const WindowInfo toolbar = co_await _windowService.waitForToolbarWindow();
        if (!self) co_return;
        co_await _updateToolbarDisplay(toolbar.hwnd);
        if (!self) co_return;
        _displayChangeToken = _coordinateService.addDisplayChangeListener(
            [this](DisplayChangeType type, const std::string&,
                   const std::optional<DisplayCoordinateSystem>&) {
                if (type == DisplayChangeType::added || type == DisplayChangeType::removed ||
                    type == DisplayChangeType::geometryChanged) {
                    _onDisplaysChanged();
                }
            });
    } catch (const std::exception&) {
        // Display tracking is best effort; the toolbar works without it.
    }
}

QCoro::Task<> ToolbarWindow::_updateToolbarDisplay(std::int64_t hwnd) {
    QPointer<ToolbarWindow> self(this);
    const bool moved = co_await _coordinateService.updateWindowDisplay(hwnd);
    if (!self) co_return;
    const std::optional<std::string> id = _coordinateService.getWindowDisplayId(hwnd);
    if (id == _toolbarDisplayId) co_return;
    _toolbarDisplayId = id;
    update();
    if (moved) {
        // The options card closes when the toolbar has changed display.
        _annotationState.toolOptionsAnchor = std::nullopt;
        if (_annotationState.toolOptionsVisible()) {
            _annotationState.toolOptionsVisible = false;
            _annotationState.toolOptionsDisplayId = std::nullopt;
        }
    }
}

void ToolbarWindow::_onDisplaysChanged() {
    _toolbarDisplayId = std::nullopt;
    _annotationState.tooltipDisplayId = std::nullopt;
    _annotationState.toolOptionsDisplayId = std::nullopt;
    _annotationState.toolOptionsAnchor = std::nullopt;
    if (_toolbarHwnd) detach(_keepOnADisplay(*_toolbarHwnd), "the toolbar's display update");
}

QCoro::Task<> ToolbarWindow::_keepOnADisplay(std::int64_t hwnd) {
    QPointer<ToolbarWindow> self(this);
    WindowManagerService& service = _windowService;
    try {
        const auto frame = co_await service.getWindowFrame(hwnd);
        if (!self) co_return;
        std::vector<Rect> displays;
        for (const DisplayCoordinateSystem& display : _coordinateService.displays()) {
            displays.push_back(display.bounds());
        }
        if (frame) {
            if (const auto topLeft = placeOnNearestDisplay(*frame, displays)) {
                co_await service.setWindowBounds(hwnd, static_cast<int>(std::round(topLeft->x)),
                                                 static_cast<int>(std::round(topLeft->y)),
                                                 static_cast<int>(frame->width()),
                                                 static_cast<int>(frame->height()));
                co_await service.refreshToolbarWindowFrameCache();
                if (!self) co_return;
            }
        }
    } catch (const std::exception&) {
        // The service logged the failed action; the toolbar stays where it is.
    }
    co_await _updateToolbarDisplay(hwnd);
}

// --- Sizing ---

int ToolbarWindow::physicalExtent(double logical, double ratio) {
    const double physical = logical * ratio;
    const bool fractional = std::fmod(physical, 1.0) != 0.0;
    return static_cast<int>(std::round(physical)) + (fractional ? 1 : 0);
}

Point ToolbarWindow::clampToArea(const Rect& frame, const Rect& area, int width, int height) {
    return {clampAxis(frame.left, width, area.left, area.right),
            clampAxis(frame.top, height, area.top, area.bottom)};
}

std::optional<Point> ToolbarWindow::placeOnNearestDisplay(const Rect& frame,
                                                          const std::vector<Rect>& displays) {
    const auto holds = [&frame](const Rect& display) {
        return display.containsClosed(frame.topLeft()) &&
               display.containsClosed(frame.bottomRight());
    };
    if (displays.empty() || std::ranges::any_of(displays, holds)) return std::nullopt;
    const Point centre = frame.center();
    const auto distance = [&centre](const Rect& display) {
        const Point nearest = display.clampPoint(centre);
        return std::hypot(nearest.x - centre.x, nearest.y - centre.y);
    };
    const Rect& nearest = *std::ranges::min_element(
        displays, [&distance](const Rect& a, const Rect& b) { return distance(a) < distance(b); });
    return clampToArea(frame, nearest, static_cast<int>(frame.width()),
                       static_cast<int>(frame.height()));
}

void ToolbarWindow::resizeToolbarWindow(const Size& size) {
    if (_lastSize == size) return;
    _lastSize = size;
    const double ratio = _viewDevicePixelRatio();
    const int width = physicalExtent(size.width, ratio);
    const int height = physicalExtent(size.height, ratio);
    if (const auto toolbar = _windowService.getToolbarWindow()) {
        detach(doResize(toolbar->hwnd, width, height), "resizing the toolbar");
    } else {
        detach(_resizeOnceToolbarKnown(width, height), "resizing the toolbar");
    }
}

QCoro::Task<> ToolbarWindow::_resizeOnceToolbarKnown(int width, int height) {
    QPointer<ToolbarWindow> self(this);
    try {
        const WindowInfo toolbar = co_await _windowService.waitForToolbarWindow();
        if (!self) co_return;
        co_await doResize(toolbar.hwnd, width, height);
    } catch (const TimeoutException&) {
        // No toolbar window to size.
    }
}

QCoro::Task<Rect> ToolbarWindow::_drawingArea(const Rect& toolbarFrame) {
    QPointer<ToolbarWindow> self(this);
    try {
        // Reads the displays once; the first sizing may come before the display tracking.
        co_await _coordinateService.initialize(_windowService);
    } catch (const std::exception&) {
        // Without the displays the area falls back below.
    }
    if (!self) co_return Rect{};  // the caller sees that it is gone
    // The display the toolbar is on, so that a toolbar on any display stays there.
    if (const auto displayId = _coordinateService.getDisplayIdForWindowFrame(toolbarFrame)) {
        if (const auto display = _coordinateService.getSystem(*displayId)) {
            co_return display->bounds();
        }
    }
    // Displays unknown: the overlay's size (or the screen's) from the origin.
    const auto overlay = _windowService.getDrawingWindow();
    if (!overlay) {
        co_return Rect::fromLTWH(0, 0, kFallbackAreaWidth,
                                 co_await _windowService.getScreenHeight());
    }
    const auto overlayFrame = co_await _windowService.getWindowFrame(overlay->hwnd);
    co_return overlayFrame ? Rect::fromLTWH(0, 0, overlayFrame->width(), overlayFrame->height())
                           : Rect::fromLTWH(0, 0, kFallbackAreaWidth, kFallbackAreaHeight);
}

QCoro::Task<> ToolbarWindow::doResize(std::int64_t hwnd, int width, int height) {
    QPointer<ToolbarWindow> self(this);
    // The service outlives the toolbar, which may go while the host answers.
    WindowManagerService& service = _windowService;
    try {
        const auto frame = co_await service.getWindowFrame(hwnd);
        if (!self) co_return;
        if (!frame) {
            co_await service.setWindowSize(hwnd, width, height);
        } else {
            const Rect area = co_await _drawingArea(*frame);
            if (!self) co_return;
            const Point topLeft = clampToArea(*frame, area, width, height);
            co_await service.setWindowBounds(hwnd, static_cast<int>(std::round(topLeft.x)),
                                             static_cast<int>(std::round(topLeft.y)), width,
                                             height);
        }
        // The host has the new frame as soon as it answers: the overlays place
        // the tooltip and the options card from it.
        co_await service.refreshToolbarWindowFrameCache();
        if (!self || _windowShown) co_return;
        // Set first, so that the first showing is attempted once.
        _windowShown = true;
        try {
            co_await service.centerWindow(hwnd);
            co_await service.setAutoWindowEffect(hwnd);
        } catch (const std::exception&) {
            // Nothing else shows the toolbar: better where it is than not at all.
        }
        co_await service.showWindow(hwnd);
        // Placed beside the toolbar, so shown once the toolbar is where it stays.
        if (self && _hotkeysNotice) _snackBar->show(*std::exchange(_hotkeysNotice, std::nullopt));
    } catch (const std::exception&) {
        // The service logged the failed action; the next reported size tries again.
    }
}

// --- System cursor and metrics ---

QCoro::Task<> ToolbarWindow::enforceSystemCursorShownIfNeeded(bool force) {
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (!force && now - _lastCursorCheckMs < kCursorCheckIntervalMs) co_return;
    _lastCursorCheckMs = now;
    // The service outlives the toolbar, which may go while the host answers.
    WindowManagerService& service = _windowService;
    try {
        // An overlay may have hidden it for its software cursor.
        if (!co_await service.isSystemCursorVisible()) co_await service.showSystemCursor();
    } catch (const std::exception&) {
        // The cursor check is best effort.
    }
}

void ToolbarWindow::didChangeMetrics() {
    const double ratio = _viewDevicePixelRatio();
    if (ratio == _devicePixelRatio) return;
    _devicePixelRatio = ratio;
    _lastSize = std::nullopt;
    _annotationState.notifyDpiChanged();
    // Qt lays nothing out again for a new ratio: report the same logical size anew.
    resizeToolbarWindow(_sizeInterceptor->measuredSize());
}

}  // namespace quorvel
