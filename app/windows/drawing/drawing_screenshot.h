#pragma once

#include <QFuture>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "models/geometry.h"
#include "services/annotation_state.h"
#include "window_info_data.h"
#include "windows/drawing/drawing_pointer.h"

namespace quorvel {

class OverlayCoordinates;
class OverlaySurface;

// The desktop's top-level windows, front to back, as the capture library lists them.
class WindowListSource {
  public:
    virtual ~WindowListSource() = default;
    // The list, read off the UI thread; fails with CaptureException.
    virtual QFuture<std::vector<WindowInfoData>> enumWindows() = 0;
};

// The capture library's list: one wrapper per reading, on a worker thread.
class ScreengrabWindowList : public WindowListSource {
  public:
    static ScreengrabWindowList& instance();
    QFuture<std::vector<WindowInfoData>> enumWindows() override;
};

// One overlay's part in choosing a region or a window for a capture: while the
// screenshot tool mode, the immediate capture or the recording-region mode is on, the
// overlay stops drawing and becomes a picker. A drag of at least 6 logical pixels
// selects a region (across displays in the two screenshot modes), a click picks the
// window under the pointer from a cached list of the desktop's windows, and the
// window under the pointer is highlighted. Positions are converted with the
// overlay's own conversions, so hover, pick and region are right on every display
// and at every scale. The outcome goes back through the editing state.
class DrawingScreenshot : public QObject {
  public:
    static constexpr double kDragThreshold = 6.0;
    static constexpr int kRefreshIntervalMs = 200;
    // A recording region must be larger than this on both sides.
    static constexpr double kMinimumVideoRegion = 5.0;

    DrawingScreenshot(AnnotationState& state, WindowListSource& windowList,
                      const OverlayCoordinates& coordinates, OverlaySurface& surface,
                      QObject* parent = nullptr);
    ~DrawingScreenshot() override;

    // The pointer handlers' entries (PointerTools), in overlay logical pixels.
    void handlePress(const PointerEvent& event);
    void handleDrag(const PointerEvent& event);
    void handleRelease(const PointerEvent& event);
    void handleHover(const PointerEvent& event);

    void startWindowListCaching(bool periodicRefresh = true);
    void stopWindowListCaching();
    // Replaces the cache when the list comes, unless the caching stopped meanwhile.
    void refreshWindowListCache();
    bool windowListTimerActive() const { return _windowListTimer.isActive(); }
    const std::vector<WindowInfoData>& cachedWindows() const { return _cachedWindows; }
    // The first cached window with left <= x < right and top <= y < bottom.
    std::optional<WindowInfoData> findWindowAtPointFromCache(int x, int y) const;

    // The fields the capture layer shows, in overlay logical pixels.
    const std::optional<Point>& localSelectionStart() const { return _localSelectionStart; }
    const std::optional<Point>& localSelectionEnd() const { return _localSelectionEnd; }
    const std::optional<Rect>& hoveredWindowLocalRect() const { return _hoveredWindowLocalRect; }
    bool selectionDragging() const { return _selectionDragging; }
    bool hasAnchor() const { return _selectionAnchor.has_value(); }

  private:
    enum class Mode { none, immediateCapture, screenshotTool, videoRegion };

    Mode _mode() const;
    void _listenToState();
    void _listen(ChangeNotifier& notifier, std::function<void()> reaction);
    // So that Escape reaches the overlay.
    void _takeFocus();
    void _onPickingModeChanged(bool on, bool periodicRefresh);
    void _clearAll();
    void _clearLocalSelection();
    void _endGesture();
    void _startDrag(Mode mode);
    Point _screenPoint(const Point& local) const;
    Rect _localRect(const Rect& screen) const;
    Rect _windowRect(const WindowInfoData& window) const;
    // The cached window under a position of this overlay.
    std::optional<WindowInfoData> _windowAt(const Point& localPosition) const;
    void _updateHoveredWindow(const Point& localPosition);
    // The window under a pointer that rests on this overlay is highlighted as soon
    // as the mode's windows are known, before any motion.
    void _hoverWherePointerRests();
    void _selectWindowForToolMode(const Point& localPosition);
    void _selectWindowForImmediateCapture(const Point& localPosition);
    void _selectWindowForVideoRecording(const Point& localPosition);
    void _completeVideoRegion();

    AnnotationState& _state;
    WindowListSource& _windowList;
    const OverlayCoordinates& _coordinates;
    OverlaySurface& _surface;

    std::vector<WindowInfoData> _cachedWindows;
    QTimer _windowListTimer;
    // Raised when the caching starts or stops, so a list that arrives later is dropped.
    int _cacheGeneration = 0;
    bool _cachingActive = false;
    bool _hoverAwaitsList = false;

    // Virtual-desktop pixels in the two screenshot modes, local in the recording one.
    std::optional<Point> _selectionAnchor;
    std::uint32_t _pressTime = 0;
    bool _selectionDragging = false;
    std::optional<Point> _localSelectionStart;
    std::optional<Point> _localSelectionEnd;
    std::optional<Rect> _hoveredWindowLocalRect;

    std::vector<std::pair<ChangeNotifier*, ListenerToken>> _listeners;
};

}  // namespace quorvel
