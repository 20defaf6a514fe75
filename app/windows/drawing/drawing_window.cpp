#include "windows/drawing/drawing_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <exception>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "base/number_text.h"
#include "engine/host_contract.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/host_channel.h"
#include "services/hotkey_service.h"
#include "services/stylus_event_service.h"
#include "services/window_manager_service.h"
#include "theme.h"
#include "utils/detached_task.h"
#include "widgets/annotation_painter.h"
#include "widgets/recording_indicator.h"
#include "widgets/stroke_painter.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/capture_overlay_layer.h"
#include "windows/drawing/drawing_capture.h"
#include "windows/drawing/drawing_dialog.h"
#include "windows/drawing/drawing_image.h"
#include "windows/drawing/drawing_tooltip.h"

namespace quorvel {
namespace {

const LogTag log("[DrawingWindow]");

// Keeps the compositor from treating the window as empty until the host shows it.
QWidget* makeStartupMarker(QWidget* parent) {
    auto* marker = new QWidget(parent);
    marker->setGeometry(0, 0, 1, 1);
    QPalette palette = marker->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 1));
    marker->setPalette(palette);
    marker->setAutoFillBackground(true);
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    return marker;
}

// Where the recording indicator sits: from the overlay's top-left, logical pixels.
constexpr int kRecordingIndicatorInset = 20;
// The most strokes a frame's damage names one by one.
constexpr std::size_t kMostDamageBoxes = 64;

// Qt repaints a widget whole when its window is activated or deactivated and its
// palette differs between the two states; nothing the overlay shows does.
void keepOnePaletteForActiveAndInactive(QWidget& widget) {
    QPalette palette = widget.palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        palette.setBrush(QPalette::Inactive, colorRole, palette.brush(QPalette::Active, colorRole));
    }
    widget.setPalette(palette);
}

std::optional<int> roundedToInt(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return static_cast<int>(std::lround(value));
}

}  // namespace

DrawingWindowServices DrawingWindowServices::shared() {
    return {AnnotationState::instance(), CoordinateService::instance(), HotkeyService::instance()};
}

DrawingWindow::DrawingWindow(WindowManagerService& windowService, int displayIndex,
                             std::optional<DisplayInfo> displayInfo, DrawingWindowServices services,
                             OverlayStartupTiming timing, QWidget* parent)
    : QWidget(parent),
      _windowService(windowService),
      _annotationState(services.annotationState),
      _coordinateService(services.coordinateService),
      _hotkeyService(services.hotkeyService),
      _displayIndex(displayIndex),
      _coordinates(services.coordinateService, std::move(displayInfo)),
      _repaint([this] { return _rebuild(); }),
      _stylusService(services.stylusService),
      _pointer(_annotationState, _coordinates, _repaint, *this, *this),
      _systemMouse(_annotationState, _pointer, _coordinates, _repaint, *this),
      _annotationLayer(new AnnotationLayer(_annotationState, _coordinates, *this, this)),
      _screenshot(
          new DrawingScreenshot(_annotationState, services.windowList, _coordinates, *this, this)),
      _captureOverlays(new CaptureOverlayLayer(_annotationState, *_screenshot, _coordinates,
                                               _coordinateService, this)),
      _images(new DrawingImages(this, _annotationState, windowService, _coordinates, *this)),
      _startupMarker(makeStartupMarker(this)),
      _dialog(new DrawingDialog(this, _annotationState, windowService, _coordinates, *this,
                                displayIndex)),
      // Above the card.
      _tooltip(new TooltipLayer(_annotationState, _coordinates, this)),
      _startup(new OverlayStartup(windowService, services.coordinateService, displayIndex,
                                  _coordinates, timing, this)),
      _text(_annotationState, *_annotationLayer, _coordinates, *this),
      _cursor(windowService, *this, _repaint, _annotationState.currentTool(),
              _annotationState.toolOptions()),
      _overlayTool(_annotationState.currentTool()) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    keepOnePaletteForActiveAndInactive(*this);
    _applyMouseMode();
    // The theme of everything this overlay shows over the drawing (options card,
    // tooltip), following the dark-mode switch as the toolbar does.
    new ThemedShell(*new ThemeProvider(_annotationState.isDarkMode, this), this);

    _followStartup();

    // The layers from the bottom: annotations, options card, tooltip, capture modes.
    _captureOverlays->raise();
    _annotationLayer->setPicturePainter(
        [this](QPainter& painter) { _images->paint(painter, _overlayTool == Tools::move); });

    // Over the text field the pointer's moves go to the field: the cursor follows them.
    _text.field().lineEdit().setMouseTracking(true);
    _text.field().lineEdit().installEventFilter(this);

    _listenToAnnotationState();
    _listenToInput(services.pointerDispatch);
    _bookFirstFrameSteps();
    QMetaObject::invokeMethod(
        _startup,
        [startup = _startup] {
            detachTask(startup->initializeCoordinateService(), "DrawingWindow",
                       "the coordinate service start");
        },
        Qt::QueuedConnection);
    // A request made before this overlay existed is answered too, so none waits
    // for an overlay that comes later.
    _handleDrawingCaptureRequest();
}

DrawingWindow::~DrawingWindow() {
    // The annotation layer hands the pointer to this window and its parts, a gesture
    // it still holds as a cancel when the window goes: it goes while they are whole.
    _text.field().lineEdit().removeEventFilter(this);
    delete _annotationLayer;
    _annotationState.removeDpiChangeCallback(_dpiCallback);
    _annotationState.captureModes.recordingMoves.remove(_recordingMoveToken);
    for (const auto& [notifier, token] : _notifierListeners) notifier->removeListener(token);
    // Its reactions rebuild the capture layer from this window's geometry: they go
    // while that is still whole.
    delete _screenshot;
    DrawingCapture::remove(*this);
    _startup->unregisterFromCoordinateService();
}

void DrawingWindow::_followStartup() {
    connect(_startup, &OverlayStartup::windowFound, this, [this](std::int64_t hwnd) {
        if (_penInput) _penInput->setHostWindow(hwnd);
        detachTask(_applyHostPassthrough(hwnd), "DrawingWindow", "the mouse passthrough");
        detachTask(_dialog->cacheWindowInfo(), "DrawingWindow", "caching the window info");
    });
    connect(_startup, &OverlayStartup::windowShown, this, [this] {
        _windowShown = true;
        _startupMarker->hide();
        update();
    });
    connect(_startup, &OverlayStartup::positionFinalized, this,
            [this] { _positionFinalized = true; });
    connect(_startup, &OverlayStartup::registered, this, [this] {
        // The card and the tooltip show only on the overlay of the toolbar's display.
        _dialog->buildDialogOverlay();
        _tooltip->buildTooltipOverlay();
        update();
    });
}

void DrawingWindow::_listenToInput(PointerDispatchService* pointerDispatch) {
    if (_stylusService && pointerDispatch) {
        _penInput.emplace(*_stylusService, *pointerDispatch, _pointer, _stylusView);
    }
    _cursorWatchSubscription = _windowService.cursorWatchEvents().listen(
        [this](const WindowManagerService::CursorWatchEvent& event) {
            _systemMouse.handleCursorWatchEvent(event);
        });
}

void DrawingWindow::setDisplayInfo(std::optional<DisplayInfo> displayInfo) {
    _coordinates.setDisplayInfo(std::move(displayInfo));
    _fitToDisplay();
    update();
}

Rect DrawingWindow::virtualScreenBounds() const {
    return _coordinateService.virtualScreenBounds();
}

bool DrawingWindow::takesMouse() const {
    return _overlayTool && *_overlayTool != Tools::cursor;
}

void DrawingWindow::_listen(ChangeNotifier& notifier, std::function<void()> reaction) {
    _notifierListeners.emplace_back(&notifier, notifier.addListener(std::move(reaction)));
}

void DrawingWindow::_listenToAnnotationState() {
    // The tool change runs before the stroke discard, which is registered after it.
    _listen(_annotationState.currentTool, [this] { _onToolChanged(); });
    _listen(_annotationState.currentTool, [this] { _discardActiveStroke(); });
    _listen(_annotationState.toolOptions, [this] {
        _cursor.optionsChanged(_annotationState.toolOptions());
        // The system's cursor takes the tool's new look too.
        if (takesMouse()) _applyMouseMode();
        _text.optionsChanged();
    });
    _listen(_annotationState.hideTextInput, [this] { _text.dropInput(); });
    _listen(_annotationState.strokeStore, [this] {
        _filedStrokesChanged = true;
        _scheduleStrokeRepaint();
    });
    // Every commit and undo bumps the version; the layer is repainted whole only
    // when the pictures or texts it shows changed, the strokes of a restore
    // repaint what they changed through the store.
    _listen(_annotationState.annotationsVersion, [this] {
        if (_annotationState.images != _shownImages || _annotationState.texts != _shownTexts) {
            _shownImages = _annotationState.images;
            _shownTexts = _annotationState.texts;
            _wholeLayerChanged = true;
        }
        _repaint.request();
    });
    _listen(_annotationState.activeStrokeVersion, [this] {
        _activeStrokeChanged = true;
        _scheduleStrokeRepaint();
    });
    _dpiCallback = _annotationState.dpiChangeCallbacks.add([this] { handleDpiChange(); });
    _listen(_annotationState.isRecording, [this] { _captureOverlays->rebuild(); });
    _recordingMoveToken =
        _annotationState.captureModes.recordingMoves.add([this] { _captureOverlays->rebuild(); });
    _listen(_annotationState.drawingCaptureRequest, [this] { _handleDrawingCaptureRequest(); });
    _listen(_annotationState.isRecording, [this] { _updateRecordingIndicator(); });
    _listen(_annotationState.pickImageRequested, [this] {
        if (!_annotationState.pickImageRequested()) return;
        _images->pickImage();
        _annotationState.pickImageRequested = false;
    });
    DrawingCapture::add(_annotationState, *this);
}

bool DrawingWindow::_rebuild() {
    _cursor.placeForFrame();
    QRegion damage;
    if (_wholeLayerChanged) damage += _annotationLayer->rect();
    if (_filedStrokesChanged) {
        FiledStrokeLayer& filed = _annotationLayer->filedStrokes();
        filed.sync(_annotationState.strokeStore.list());
        const std::vector<QRectF> boxes = filed.takeDamage();
        if (boxes.size() <= kMostDamageBoxes) {
            for (const QRectF& box : boxes) damage += _localDamage(box);
        } else {
            // Each union costs what the region holds: pages of strokes cleared or
            // undone at once are repainted within their bounds.
            QRectF bounds;
            for (const QRectF& box : boxes) bounds |= box;
            damage += _localDamage(bounds);
        }
    }
    if (_activeStrokeChanged) damage += _activeStrokeLocalDamage();
    _wholeLayerChanged = _filedStrokesChanged = _activeStrokeChanged = false;
    // Overlays of other displays have nothing new to show.
    damage &= _annotationLayer->rect();
    if (damage.isEmpty()) return false;
    _annotationLayer->update(damage);
    return true;
}

// Working out what changed costs the stroke's outline, which an overlay the
// stroke does not reach would only cut away: there it is left out, and the
// tracker starts afresh once nothing of the stroke shows here.
QRect DrawingWindow::_activeStrokeLocalDamage() {
    const auto& stroke = _annotationState.activeStroke;
    const bool reachesNow = stroke && !_localDamage(activePaintedBounds(*stroke)).isEmpty();
    const bool reachedBefore = std::exchange(_activeStrokeReachedDisplay, reachesNow);
    if (!reachesNow && !reachedBefore) {
        _activeStrokeDamage = ActiveStrokeDamage();
        return {};
    }
    return _localDamage(_activeStrokeDamage.update(stroke, _annotationState.freehandOptions));
}

// Document pixels to the layer's logical pixels, grown to whole pixels with one
// to spare for the rounding of the device pixels.
QRect DrawingWindow::_localDamage(const QRectF& documentBox) const {
    if (documentBox.isEmpty() || !documentBox.isValid()) return {};
    const Point offset = globalOffset();
    const double scale = displayScaleFactor();
    const QRectF local((documentBox.left() - offset.x) / scale,
                       (documentBox.top() - offset.y) / scale, documentBox.width() / scale,
                       documentBox.height() / scale);
    const QRectF visible =
        local.intersected(QRectF(_annotationLayer->rect()).adjusted(-2, -2, 2, 2));
    if (visible.isEmpty()) return {};
    return visible.toAlignedRect().adjusted(-1, -1, 1, 1);
}

void DrawingWindow::_bookFirstFrameSteps() {
    _frameCallbacks.book([this] { _setDevicePixelRatio(devicePixelRatioF()); });
    detachTask(_startup->showDrawingWindow(), "DrawingWindow", "showing the window");
    _frameCallbacks.book([this] {
        detachTask(_startup->finalizeWindowPositionWithRetry(), "DrawingWindow",
                   "finalizing the window position");
    });
    _frameCallbacks.book([this] { setFocus(); });
}

void DrawingWindow::_onToolChanged() {
    const std::optional<Tools> previous =
        std::exchange(_overlayTool, _annotationState.currentTool());
    _images->onToolChanged(previous, _overlayTool);
    _cursor.toolChanged(_overlayTool, _annotationState.toolOptions());
    _applyMouseMode();
    _dialog->buildDialogOverlay();
    update();
    _text.handleToolChange(previous, _overlayTool);
}

void DrawingWindow::_discardActiveStroke() {
    // A tool change drops a stroke still being drawn, without filing it.
    if (!_annotationState.activeStroke) return;
    _annotationState.activeStroke.reset();
    _annotationState.notifyActiveStrokeChanged();
    _scheduleStrokeRepaint();
}

void DrawingWindow::_applyMouseMode() {
    const bool drawing = takesMouse();
    setAttribute(Qt::WA_TransparentForMouseEvents, !drawing);
    // With a drawing tool the software cursor is drawn over the drawing instead, or
    // the system draws the tool's; the options card keeps the arrow or its
    // controls' own cursors.
    _annotationLayer->setCursor(drawing ? _cursor.systemCursor().value_or(QCursor(Qt::BlankCursor))
                                        : QCursor(Qt::ArrowCursor));
}

QCoro::Task<> DrawingWindow::_applyHostPassthrough(std::int64_t hwnd) {
    // The host makes a new overlay window let the mouse through. An overlay that
    // comes while a drawing tool is selected (a display turned on again) must take
    // the mouse from the start, not only from the next tool change. A capture mode
    // or the picture dialog sets the passthrough itself while its override lasts.
    if (_windowService.passthroughOverrideActive()) co_return;
    try {
        co_await _windowService.setWindowMousePassthrough(hwnd, !takesMouse());
    } catch (const PlatformException&) {
        // Logged by the service; the next tool change sets it again.
    }
}

void DrawingWindow::afterNextFrame(std::function<void()> step) {
    _frameCallbacks.book(std::move(step));
    update();
}

void DrawingWindow::rebuildCaptureLayer() {
    _captureOverlays->rebuild();
}

void DrawingWindow::setDrawingCursor(std::optional<Qt::CursorShape> shape) {
    if (shape) {
        _annotationLayer->setCursor(*shape);
    } else {
        _applyMouseMode();
    }
}

void DrawingWindow::startCursorWatchFrom(std::uint32_t pressTime) {
    _windowService.startCursorWatchFrom(pressTime);
}

void DrawingWindow::followStrokeBeyondOverlay(std::uint32_t pressTime) {
    // The press itself, reported as a button event, would otherwise end the new
    // stroke at once.
    _windowService.startCursorWatchFrom(pressTime);
    _systemMouse.trackingStartedByPress();
}

void DrawingWindow::stopCursorWatch() {
    _windowService.stopCursorWatch();
}

void DrawingWindow::_setDevicePixelRatio(double ratio) {
    _devicePixelRatio = ratio;
    // The pen samples' physical pixels become logical ones by the last ratio written.
    if (_stylusService) _stylusService->setDevicePixelRatio(ratio);
}

std::vector<std::int64_t> DrawingWindow::ownWindows() const {
    std::vector<std::int64_t> hwnds;
    if (const auto toolbar = _windowService.getToolbarWindow()) hwnds.push_back(toolbar->hwnd);
    for (const WindowInfo& overlay : _windowService.getDrawingWindows()) {
        hwnds.push_back(overlay.hwnd);
    }
    return hwnds;
}

std::optional<Point> DrawingWindow::pointerPosition() const {
    const QPoint local = mapFromGlobal(QCursor::pos());
    if (!rect().contains(local)) return std::nullopt;
    return Point{static_cast<double>(local.x()), static_cast<double>(local.y())};
}

void DrawingWindow::selectionPress(const PointerEvent& event) {
    _screenshot->handlePress(event);
}

void DrawingWindow::selectionDrag(const PointerEvent& event) {
    _screenshot->handleDrag(event);
}

void DrawingWindow::selectionRelease(const PointerEvent& event) {
    _screenshot->handleRelease(event);
}

void DrawingWindow::selectionHover(const PointerEvent& event) {
    _screenshot->handleHover(event);
}

void DrawingWindow::imagePress(const PointerEvent& event) {
    _images->placementPress(event);
}

void DrawingWindow::imageDrag(const PointerEvent& event) {
    _images->placementMove(event);
}

void DrawingWindow::imageRelease(const PointerEvent& event) {
    _images->placementRelease(event);
}

bool DrawingWindow::beginImageMove(const Point& global) {
    return _images->beginMove(global);
}

void DrawingWindow::imageMoveStep(const Point& delta) {
    _images->moveStep(delta);
}

void DrawingWindow::endImageMove() {
    _images->endMove();
}

void DrawingWindow::pointerDown(const PointerEvent& event) {
    const RepaintScheduler::Hold oneFrame(_repaint);
    // The press takes the keyboard focus, so that the local keys reach this overlay.
    if (!hasFocus()) setFocus();
    _pointer.handlePointerDown(event);
}

void DrawingWindow::pointerMove(const PointerEvent& event) {
    const RepaintScheduler::Hold oneFrame(_repaint);
    _pointer.handlePointerMove(event);
}

void DrawingWindow::pointerUp(const PointerEvent& event) {
    const RepaintScheduler::Hold oneFrame(_repaint);
    _pointer.handlePointerUp(event);
}

void DrawingWindow::pointerHover(const PointerEvent& event) {
    const RepaintScheduler::Hold oneFrame(_repaint);
    _images->hover(event.position, _overlayTool == Tools::move);
    _cursor.updatePosition(event.position);
    _pointer.handlePointerHover(event);
}

void DrawingWindow::pointerLeft() {
    _pointer.handlePointerLeave();
    _cursor.pointerLeft();
}

QImage DrawingWindow::captureDrawingToImage() {
    if (!_annotationLayer->isVisible()) {
        throw StateError("Drawing capture boundary is not mounted");
    }
    return _annotationLayer->renderToImage(devicePixelRatioF());
}

const FiledStrokeLayer* DrawingWindow::shownStrokes() {
    return _annotationLayer->isVisible() ? _annotationLayer->currentFiledStrokes() : nullptr;
}

void DrawingWindow::_handleDrawingCaptureRequest() {
    const auto request = _annotationState.drawingCaptureRequest();
    if (!request) return;
    // Nothing drawn: no picture, at once.
    if (!DrawingCapture::showsDrawing(_annotationState)) {
        _answerDrawingCapture(request);
        return;
    }
    // From the event loop, so that whoever asked starts capturing the screen first.
    QMetaObject::invokeMethod(
        this, [this, request] { _answerDrawingCapture(request); }, Qt::QueuedConnection);
}

// Never by repainting the overlays: an overlay's frame while the screen is grabbed
// has the compositing manager paint its whole area, which the grab could take for
// the frame that leaves Quorvel's windows out. Strokes alone that their caches show
// as they are need no painting at all; anything else is rendered off screen.
void DrawingWindow::_answerDrawingCapture(const std::shared_ptr<DrawingCaptureRequest>& request) {
    if (!request->isCompleted()) {
        try {
            std::optional<QImage> drawing = DrawingCapture::showsDrawing(_annotationState)
                                                ? DrawingCapture::composeShown(_annotationState)
                                                : QImage();
            request->complete(drawing ? std::move(*drawing)
                                      : DrawingCapture::compose(_annotationState));
        } catch (...) {
            request->fail(std::current_exception());
        }
    }
    if (_annotationState.drawingCaptureRequest() == request) {
        _annotationState.drawingCaptureRequest = nullptr;
    }
}

RecordingIndicator* DrawingWindow::recordingIndicator() const {
    return _recordingIndicator;
}

void DrawingWindow::_updateRecordingIndicator() {
    delete _recordingIndicator;
    if (!_annotationState.isRecording()) return;
    // Each overlay has its own, created anew for every recording so the dot fades
    // in again; above every other layer of the overlay.
    _recordingIndicator =
        new RecordingIndicator(_annotationState.captureModes.recording()->startTime, this);
    _recordingIndicator->move(kRecordingIndicatorInset, kRecordingIndicatorInset);
    _recordingIndicator->show();
    _recordingIndicator->raise();
}

void DrawingWindow::handleDpiChange() {
    const double ratio = devicePixelRatioF();
    if (ratio == _devicePixelRatio) return;
    _setDevicePixelRatio(ratio);
    _coordinates.clearCachedGeometry();
    _dialog->handleDpiChange();
    detachTask(_resizeDrawingWindowForDpi(), "DrawingWindow", "the resize for a DPI change");
    _fitToDisplay();
}

QCoro::Task<> DrawingWindow::_resizeDrawingWindowForDpi() {
    const QPointer<DrawingWindow> self(this);
    try {
        const auto window = _windowService.getDrawingWindowByDisplayIndex(_displayIndex);
        if (!window) co_return;
        if (const auto& info = _coordinates.displayInfo()) {
            const Rect bounds = info->bounds;
            log.line("Resizing drawing window " + std::to_string(_displayIndex) +
                     " for DPI change: " + formatDouble(bounds.width()) + "x" +
                     formatDouble(bounds.height()) + " at (" + formatDouble(bounds.left) + ", " +
                     formatDouble(bounds.top) + ")");
            const auto x = roundedToInt(bounds.left), y = roundedToInt(bounds.top);
            const auto width = roundedToInt(bounds.width()), height = roundedToInt(bounds.height());
            if (!x || !y || !width || !height) co_return;
            co_await _windowService.setWindowBounds(window->hwnd, *x, *y, *width, *height);
            co_return;
        }
        WindowManagerService& service = _windowService;
        const double screenHeight = co_await service.getScreenHeight();
        const double screenWidth = co_await service.getScreenWidth();
        const auto width = roundedToInt(screenWidth), height = roundedToInt(screenHeight);
        if (!width || !height) co_return;
        co_await service.setWindowBounds(window->hwnd, 0, 0, *width, *height);
    } catch (...) {
        // The host keeps the old bounds; the next DPI change tries again.
    }
}

QScreen* DrawingWindow::_displayScreen() const {
    const Point origin = displayBounds().topLeft();
    const auto screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        // Qt keeps each screen's top-left in native pixels, as the host reports it.
        const QPoint topLeft = screen->geometry().topLeft();
        if (topLeft.x() == origin.x && topLeft.y() == origin.y) return screen;
    }
    if (_displayIndex >= 0 && _displayIndex < screens.size()) return screens[_displayIndex];
    return nullptr;
}

void DrawingWindow::_fitToDisplay() {
    QScreen* screen = _displayScreen();
    if (!screen) return;
    // The display's record, not Qt's screen: Qt can keep a screen's old resolution
    // after a mode change. Qt keeps the top-left in native pixels, the size logical.
    QRect target = screen->geometry();
    if (const auto& info = _coordinates.displayInfo()) {
        const double ratio = screen->devicePixelRatio();
        target = QRect(static_cast<int>(info->bounds.left), static_cast<int>(info->bounds.top),
                       static_cast<int>(std::lround(info->bounds.width() / ratio)),
                       static_cast<int>(std::lround(info->bounds.height() / ratio)));
    }
    QWidget* topLevel = window();
    if (topLevel->geometry() != target) topLevel->setGeometry(target);
    _coordinates.setCachedDrawingSize(width(), height());
}

void DrawingWindow::_watchScreenChanges() {
    QWindow* nativeWindow = window()->windowHandle();
    if (!nativeWindow || nativeWindow == _watchedWindow) return;
    _watchedWindow = nativeWindow;
    connect(nativeWindow, &QWindow::screenChanged, this, [this](QScreen* screen) {
        _watchScreen(screen);
        handleDpiChange();
    });
    _watchScreen(nativeWindow->screen());
}

void DrawingWindow::_watchScreen(QScreen* screen) {
    disconnect(_screenConnection);
    if (!screen) return;
    _screenConnection =
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { handleDpiChange(); });
}

void DrawingWindow::_followBlending() {
    QWidget* topLevel = window();
    if (topLevel == this || topLevel == _blendingSource) return;
    if (_blendingSource) _blendingSource->removeEventFilter(this);
    _blendingSource = topLevel;
    topLevel->installEventFilter(this);
    _followUnblended();
}

void DrawingWindow::_followUnblended() {
    const bool unblended = contract::isUnblended(*_blendingSource);
    _captureOverlays->setBlended(!unblended);
    _cursor.setDrawnBySystem(unblended);
    _applyMouseMode();
}

bool DrawingWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange && watched == _blendingSource &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() ==
            contract::kUnblendedProperty) {
        _followUnblended();
    }
    if (event->type() == QEvent::MouseMove && watched == &_text.field().lineEdit()) {
        const QPointF local = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
        _cursor.updatePosition({local.x(), local.y()});
    }
    return QWidget::eventFilter(watched, event);
}

void DrawingWindow::paintEvent(QPaintEvent*) {
    // Nothing of its own to paint: the layers are children. The frame is done once
    // they painted, which the queued run of the booked steps waits for. Input
    // from here on goes to the next frame.
    _repaint.painting();
    _frameCallbacks.frameDone();
}

void DrawingWindow::keyPressEvent(QKeyEvent* event) {
    if (!_hotkeyService.handleLocalKeyEvent(*event)) QWidget::keyPressEvent(event);
}

void DrawingWindow::resizeEvent(QResizeEvent*) {
    _annotationLayer->setGeometry(rect());
    _captureOverlays->setGeometry(rect());
    _captureOverlays->rebuild();
    _coordinates.setCachedDrawingSize(width(), height());
}

void DrawingWindow::showEvent(QShowEvent*) {
    _followBlending();
    _watchScreenChanges();
    _fitToDisplay();
}

}  // namespace quorvel
