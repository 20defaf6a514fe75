#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/callback_list.h"
#include "base/stream.h"
#include "models/geometry.h"
#include "models/tool_enums.h"
#include "services/display_info.h"
#include "services/pointer_dispatch_service.h"
#include "utils/change_notifier.h"
#include "widgets/active_stroke_damage.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/drawing_pointer.h"
#include "windows/drawing/drawing_screenshot.h"
#include "windows/drawing/drawing_text.h"
#include "windows/drawing/frame_callbacks.h"
#include "windows/drawing/overlay_coordinates.h"
#include "windows/drawing/overlay_pen_input.h"
#include "windows/drawing/overlay_startup.h"
#include "windows/drawing/overlay_surface.h"
#include "windows/drawing/repaint_scheduler.h"
#include "windows/drawing/software_cursor.h"
#include "windows/drawing/system_mouse_continuation.h"
#include "windows/drawing/widget_stylus_view.h"

class QScreen;
class QWindow;

namespace quorvel {

class CaptureOverlayLayer;
class DrawingCaptureRequest;
class RecordingIndicator;
class AnnotationState;
class DrawingDialog;
class DrawingImages;
class TooltipLayer;
class CoordinateService;
class HotkeyService;
class StylusEventService;
class WindowManagerService;

// The shared objects an overlay works with; the application passes the process's
// instances, tests their own.
struct DrawingWindowServices {
    AnnotationState& annotationState;
    CoordinateService& coordinateService;
    HotkeyService& hotkeyService;
    // The host's pen samples; none in a process without a host.
    StylusEventService* stylusService = nullptr;
    PointerDispatchService* pointerDispatch = &PointerDispatchService::instance();
    // The desktop's windows, for picking one in a capture mode.
    WindowListSource& windowList = ScreengrabWindowList::instance();

    static DrawingWindowServices shared();
};

// The content of one overlay window: it covers one display, is transparent where
// nothing is drawn and shows the annotations of that display. The root creates the
// native window ("Secondary Window (Display <N>)") through the engine's window
// facility and puts one DrawingWindow into it with setContent; the window owns it
// from then on and deleting it releases every registration it made. The overlay
// never changes the native window's title. It is the surface its parts work on,
// and hands the pointer on from its annotation layer to them.
class DrawingWindow : public QWidget,
                      private OverlaySurface,
                      private PointerTools,
                      private LayerPointerInput {
    Q_OBJECT

  public:
    DrawingWindow(WindowManagerService& windowService, int displayIndex,
                  std::optional<DisplayInfo> displayInfo,
                  DrawingWindowServices services = DrawingWindowServices::shared(),
                  OverlayStartupTiming timing = {}, QWidget* parent = nullptr);
    ~DrawingWindow() override;

    int displayIndex() const { return _displayIndex; }
    // The root hands over its latest display list entry at every rebuild.
    void setDisplayInfo(std::optional<DisplayInfo> displayInfo);

    // Coordinate helpers: virtual-desktop physical pixels against this overlay's
    // logical pixels.
    Point localToGlobal(const Point& local) const { return _coordinates.localToGlobal(local); }
    Point globalToLocal(const Point& global) const { return _coordinates.globalToLocal(global); }
    Point globalOffset() const { return _coordinates.globalOffset(); }
    double displayScaleFactor() const { return _coordinates.displayScaleFactor(); }
    Rect displayBounds() const { return _coordinates.displayBounds(); }
    // Raises StateError "No displays available" while no display is known.
    Rect virtualScreenBounds() const;
    const std::optional<std::string>& registeredDisplayId() const {
        return _coordinates.registeredDisplayId();
    }

    // Rebuilds now, or once within the next frame when the last rebuild was recent.
    // The whole annotation layer (strokes, pictures and their handles).
    void scheduleRepaint() {
        _wholeLayerChanged = true;
        _repaint.request();
    }

    // Whether the overlay takes the mouse (a drawing tool) or lets it through to the
    // windows below (no tool, or the cursor tool).
    bool takesMouse() const;
    bool windowShown() const { return _windowShown; }
    bool positionFinalized() const { return _positionFinalized; }
    double devicePixelRatio() const { return _devicePixelRatio; }

    // The window and region selection of the capture modes.
    const DrawingScreenshot& screenshot() const { return *_screenshot; }
    // The text tool's field and the placed texts' input.
    DrawingText& text() { return _text; }
    const SoftwareCursor& softwareCursor() const { return _cursor; }
    SoftwareCursor& softwareCursor() { return _cursor; }

    // The recording indicator while a recording runs, else none.
    RecordingIndicator* recordingIndicator() const;

    // The annotation layer alone, in physical pixels of this overlay's display.
    // Raises StateError when the layer is not mounted.
    QImage captureDrawingToImage();
    // The filed strokes as the last frame showed them (device pixels), when that is
    // what a frame would show now; null otherwise.
    const FiledStrokeLayer* shownStrokes();

    // The DPI reaction: the toolbar's notifyDpiChanged and this window's own screen
    // changes both end here.
    void handleDpiChange();

    // The tool options card of this overlay.
    DrawingDialog& dialog() const { return *_dialog; }
    // The pictures: dialog, placement, display and the move tool's handles.
    DrawingImages& images() const { return *_images; }
    // The toolbar's tooltip as this overlay draws it.
    TooltipLayer& tooltip() const { return *_tooltip; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Nothing the overlay shows depends on focus: a press on another overlay
    // repaints neither.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

  private:
    // OverlaySurface
    void takeFocus() override { setFocus(); }
    void requestFrame() override { update(); }
    void afterNextFrame(std::function<void()> step) override;
    void repaintWholeLayer() override { scheduleRepaint(); }
    void rebuildCaptureLayer() override;
    void setDrawingCursor(std::optional<Qt::CursorShape> shape) override;
    void moveSoftwareCursor(const Point& local) override { _cursor.updatePosition(local); }
    void hideSoftwareCursor() override { _cursor.pointerOnOtherDisplay(); }
    void startCursorWatchFrom(std::uint32_t pressTime) override;
    void followStrokeBeyondOverlay(std::uint32_t pressTime) override;
    void stopCursorWatch() override;
    std::optional<Tools> overlayTool() const override { return _overlayTool; }
    std::vector<std::int64_t> ownWindows() const override;
    std::optional<Point> pointerPosition() const override;

    // PointerTools
    void selectionPress(const PointerEvent& event) override;
    void selectionDrag(const PointerEvent& event) override;
    void selectionRelease(const PointerEvent& event) override;
    void selectionHover(const PointerEvent& event) override;
    void textPress(const Point& local) override { _text.handlePress(local); }
    void imagePress(const PointerEvent& event) override;
    void imageDrag(const PointerEvent& event) override;
    void imageRelease(const PointerEvent& event) override;
    bool beginImageMove(const Point& global) override;
    void imageMoveStep(const Point& delta) override;
    void endImageMove() override;

    // LayerPointerInput
    void pointerDown(const PointerEvent& event) override;
    void pointerMove(const PointerEvent& event) override;
    void pointerUp(const PointerEvent& event) override;
    void pointerHover(const PointerEvent& event) override;
    void pointerCancel() override { _pointer.handlePointerCancel(PointerEvent{}); }
    void pointerLeft() override;
    void pointerEntered(const Point& local) override { _cursor.pointerEntered(local); }

    // The start-up's steps: the host window found, shown, placed, registered.
    void _followStartup();
    // The host's pen samples and the system-wide mouse.
    void _listenToInput(PointerDispatchService* pointerDispatch);
    void _listen(ChangeNotifier& notifier, std::function<void()> reaction);
    void _listenToAnnotationState();
    // Repaints what changed since the last rebuild, on this display only;
    // returns whether it asked for a paint.
    bool _rebuild();
    // A change of the strokes only, which their listeners track box by box.
    void _scheduleStrokeRepaint() { _repaint.request(); }
    QRect _localDamage(const QRectF& documentBox) const;
    QRect _activeStrokeLocalDamage();
    void _bookFirstFrameSteps();
    void _onToolChanged();
    void _discardActiveStroke();
    void _applyMouseMode();
    QCoro::Task<> _applyHostPassthrough(std::int64_t hwnd);
    void _setDevicePixelRatio(double ratio);
    void _handleDrawingCaptureRequest();
    // Answers the request with no picture when nothing is drawn, else with what the
    // overlays' caches show, else by rendering their layers off screen.
    void _answerDrawingCapture(const std::shared_ptr<DrawingCaptureRequest>& request);
    void _updateRecordingIndicator();
    QCoro::Task<> _resizeDrawingWindowForDpi();
    QScreen* _displayScreen() const;
    void _fitToDisplay();
    void _watchScreenChanges();
    // The window it sits in tells whether the screen blends it with the desktop.
    void _followBlending();
    // The capture layer and the tool's cursor as the window is blended or not.
    void _followUnblended();
    void _watchScreen(QScreen* screen);

    WindowManagerService& _windowService;
    AnnotationState& _annotationState;
    CoordinateService& _coordinateService;
    HotkeyService& _hotkeyService;
    const int _displayIndex;
    OverlayCoordinates _coordinates;
    FrameCallbacks _frameCallbacks;
    RepaintScheduler _repaint;
    StylusEventService* _stylusService;
    DrawingPointer _pointer;
    SystemMouseContinuation _systemMouse;
    WidgetStylusView _stylusView{*this};
    std::optional<OverlayPenInput> _penInput;
    AnnotationLayer* _annotationLayer;
    DrawingScreenshot* _screenshot;
    CaptureOverlayLayer* _captureOverlays;
    DrawingImages* _images;
    QWidget* _startupMarker;
    DrawingDialog* _dialog;
    TooltipLayer* _tooltip;
    OverlayStartup* _startup;
    QPointer<RecordingIndicator> _recordingIndicator;
    DrawingText _text;
    SoftwareCursor _cursor;

    // What changed since the last rebuild (the first paint covers everything).
    bool _filedStrokesChanged = false;
    bool _activeStrokeChanged = false;
    bool _wholeLayerChanged = false;
    // The pictures and texts the layer last showed.
    std::vector<ImageAnnotation> _shownImages;
    std::vector<TextAnnotation> _shownTexts;
    ActiveStrokeDamage _activeStrokeDamage;
    // Whether the active stroke reached this overlay at the last rebuild.
    bool _activeStrokeReachedDisplay = false;

    std::optional<Tools> _overlayTool;
    bool _windowShown = false;
    bool _positionFinalized = false;
    double _devicePixelRatio = 1.0;

    // Registrations on shared notifiers, released in the destructor.
    std::vector<std::pair<ChangeNotifier*, ListenerToken>> _notifierListeners;
    ListenerToken _dpiCallback = 0;
    ListenerToken _recordingMoveToken = 0;
    Subscription _cursorWatchSubscription;
    QPointer<QWindow> _watchedWindow;
    QPointer<QWidget> _blendingSource;
    QMetaObject::Connection _screenConnection;
};

}  // namespace quorvel
