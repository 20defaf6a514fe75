#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/stream.h"
#include "engine/qt/window_facility.h"
#include "models/geometry.h"
#include "models/tool_enums.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/hotkey_service.h"
#include "services/window_manager_service.h"
#include "utils/observable.h"
#include "windows/toolbar/toolbar_capture_tool.h"

namespace quorvel {

class DragToMoveArea;
class HoverArea;
class RecordingFlow;
class ScreenshotFlow;
class SizeInterceptor;
class SnackBar;
class ToolbarButtons;
class ToolbarCapture;

// Ends the process with the given exit code (the engine context's requestExit).
using ExitCallback = std::function<void(int exitCode)>;

// The toolbar's window going away ends the process with exit code 0.
class ToolbarWindowDelegate final : public engine::WindowDelegate {
  public:
    explicit ToolbarWindowDelegate(ExitCallback exit) : _exit(std::move(exit)) {}
    void onWindowDestroyed() override { _exit(0); }

  private:
    ExitCallback _exit;
};

// The toolbar's view and its state: the row or column of buttons, the window sized
// to that content and kept inside the display it is on, the theme, the display the
// toolbar is on and the end of the process. The root puts it into the window it
// made titled "Quorvel Toolbar"; it never paints annotations itself.
class ToolbarWindow : public QWidget {
  public:
    static constexpr int kAreaMargin = 16;

    // Loads the icon font from <assetDirectory>/fonts; false when it is missing.
    static bool loadIconFont(const std::string& assetDirectory);

    // `exit` ends the process (Exit button, the toolbar window destroyed).
    ToolbarWindow(WindowManagerService& windowService, ExitCallback exit,
                  AnnotationState& annotationState = AnnotationState::instance(),
                  CoordinateService& coordinateService = CoordinateService::instance(),
                  HotkeyService& hotkeyService = HotkeyService::instance(),
                  QWidget* parent = nullptr);
    ~ToolbarWindow() override;

    // The tool the buttons show as selected; none stands for the cursor.
    Observable<std::optional<Tools>> selectedTool{std::nullopt};

    bool isVertical() const { return _isVertical; }
    std::optional<std::int64_t> toolbarHwnd() const { return _toolbarHwnd; }
    const std::optional<std::string>& toolbarDisplayId() const { return _toolbarDisplayId; }
    // The content: the background and the buttons; its size is the window's size.
    QWidget* content() const;
    ToolbarButtons* buttons() const { return _buttons; }
    DragToMoveArea* dragArea() const { return _dragArea; }

    // Button actions.
    void toggleTool(Tools tool);
    // `dropdown` is the tapped dropdown part, where the options card is anchored.
    void handleDropdownTap(Tools tool, QWidget* dropdown);
    void selectCursor();
    void clearAll();
    void toggleTheme();
    void rotate();
    void exitApplication();

    // The capture modes, from the hotkeys and the buttons; returns at once.
    void handleScreenshotMode(ScreenshotMode mode);
    ToolbarCapture& capture() const { return *_capture; }
    ScreenshotFlow& screenshotFlow() const { return *_screenshots; }
    RecordingFlow& recordingFlow() const { return *_recording; }
    SnackBar& snackBar() const { return *_snackBar; }

    // Publishes where the options card of the tapped dropdown is anchored, in the
    // logical pixels of the overlay of the toolbar's display.
    void updateButtonPositionForDialog(QWidget* dropdown);

    // Tooltips: the toolbar publishes where the overlay of its display draws the
    // hovered button's tooltip; a hide waits 120 ms so that moving to the next
    // button does not blink.
    void showTooltip(const QString& text, QWidget* button);
    void hideTooltip();
    QCoro::Task<> updateTooltipPosition(QString text, QPointer<QWidget> button);

    // Sizing: `size` in logical pixels, as the content reports it after a layout.
    void resizeToolbarWindow(const Size& size);
    QCoro::Task<> doResize(std::int64_t hwnd, int width, int height);
    // Logical to physical, as the window's size is set: rounded, plus one when the
    // product has a fractional part.
    static int physicalExtent(double logical, double ratio);
    // The toolbar's top-left kept 16 pixels inside `area` where it fits.
    static Point clampToArea(const Rect& frame, const Rect& area, int width, int height);
    // Where a toolbar at `frame` goes when no display of `displays` holds it whole:
    // the top-left inside the display nearest to its centre; empty when one holds it
    // or there is none.
    static std::optional<Point> placeOnNearestDisplay(const Rect& frame,
                                                      const std::vector<Rect>& displays);

    QCoro::Task<> enforceSystemCursorShownIfNeeded(bool force);
    // The view's device-pixel ratio may have changed.
    void didChangeMetrics();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CaptureFlowServices _captureFlowServices();
    void _initializeHotkeys();
    void _onCurrentToolChanged();
    void _selectTool(Tools tool);
    void _activateDrawingWindow();
    void _updatePassthrough(bool drawingToolActive);
    void _afterFirstFrame();
    QCoro::Task<> _watchToolbarWindow();
    void _onWindowEvent(const WindowInfo& window);
    QCoro::Task<> _initializeCoordinateService();
    QCoro::Task<> _updateToolbarDisplay(std::int64_t hwnd);
    void _onDisplaysChanged();
    // Moves the toolbar onto the nearest display when its own went away.
    QCoro::Task<> _keepOnADisplay(std::int64_t hwnd);
    // The overlay of the display that holds the toolbar's centre, which becomes the
    // toolbar's display; none when no display holds it or it has no overlay.
    std::optional<WindowInfo> _overlayOfToolbarCentre(const WindowFrame& toolbar, bool logChange);
    QCoro::Task<> _anchorDialog(QPointer<QWidget> dropdown);
    // Publishes the anchor from the cached toolbar frame; false while none is known.
    bool _anchorDialogNow(QWidget* dropdown);
    // The pressed dropdown's reference point in the overlay's logical pixels; the
    // frame and the overlay's origin in physical pixels.
    Point _dialogAnchor(const QWidget& dropdown, const WindowFrame& toolbar,
                        const Point& overlayOrigin) const;
    QCoro::Task<std::optional<WindowInfo>> _getDrawingWindowForCurrentDisplay();
    void _clearTooltip();
    QCoro::Task<> _resizeOnceToolbarKnown(int width, int height);
    // Where the toolbar must stay: the display it is on, in physical pixels.
    QCoro::Task<Rect> _drawingArea(const Rect& toolbarFrame);
    void _buildButtons();
    // The content's exact logical size: the buttons' and their inset.
    Size _contentSize() const;
    double _viewDevicePixelRatio() const;

    WindowManagerService& _windowService;
    ExitCallback _exit;
    AnnotationState& _annotationState;
    CoordinateService& _coordinateService;
    HotkeyService& _hotkeyService;
    std::unique_ptr<SnackBar> _snackBar;
    CaptureTool _captureTool;
    ToolbarCapture* _capture;
    ScreenshotFlow* _screenshots;
    RecordingFlow* _recording;
    SizeInterceptor* _sizeInterceptor = nullptr;
    HoverArea* _background = nullptr;
    DragToMoveArea* _dragArea = nullptr;
    ToolbarButtons* _buttons = nullptr;

    std::optional<Size> _lastSize;
    bool _windowShown = false;
    // Why some system-wide hotkeys are missing, for the snack bar once the toolbar shows.
    std::optional<QString> _hotkeysNotice;
    bool _isVertical = false;
    std::optional<std::int64_t> _toolbarHwnd;
    std::optional<std::string> _toolbarDisplayId;
    std::int64_t _lastCursorCheckMs = 0;
    double _devicePixelRatio = 1.0;
    ListenerToken _toolToken = 0;
    ListenerToken _recordingToken = 0;
    std::optional<ListenerToken> _displayChangeToken;
    Subscription _windowEventSubscription;
    QTimer _tooltipHideTimer;
};

}  // namespace quorvel
