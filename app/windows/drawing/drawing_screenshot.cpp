/*
 * Runs the window and region selection of the capture modes on one overlay. Listeners on the
 * shared AnnotationState copy the global selection, the hovered window and the drag flag into this
 * overlay's logical pixels and rebuild the capture layer. Switching a mode on or off starts or
 * stops a window-list cache. The list is read on another thread, stripped of the app's own
 * windows, and tagged with a generation, so a list from an ended mode is dropped. A primary press
 * anchors a gesture. Moving past the drag threshold turns it into a region, and a release either
 * completes that region or picks the cached window under the pointer. The secondary button cancels
 * or clears. The video-region mode keeps its region local until release, while the other modes
 * update the shared global selection at every step.
 */
#include "windows/drawing/drawing_screenshot.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>
#include <cmath>
#include <exception>
#include <set>
#include <sstream>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "base/number_text.h"
#include "screengrab_binding.h"
#include "services/display_info.h"
#include "windows/drawing/overlay_coordinates.h"
#include "windows/drawing/overlay_surface.h"

namespace quorvel {
namespace {

const LogTag log("[DrawingWindow]");

// At most this many cached windows are listed in the log per refresh.
constexpr std::size_t kLoggedWindows = 5;

// The lines of every pointer hover are written only when the program was started
// with --verbose.
bool verboseOutput() {
    // Read once on the first call and kept for the process.
    static const bool verbose = QCoreApplication::arguments().contains(QStringLiteral("--verbose"));
    return verbose;
}

// A value as a standard stream prints it ("2070", "2070.5", or "7b" in hexadecimal).
template <typename T>
std::string streamed(T value, std::ios_base& (*base)(std::ios_base&) = std::dec) {
    // The base manipulator is applied before the value; decimal by default.
    std::ostringstream text;
    text << base << value;
    return text.str();
}

std::string hex(std::int64_t value) {
    return "0x" + streamed(value, std::hex);
}

std::string describe(const Point& point) {
    return "Offset(" + formatDouble(point.x) + ", " + formatDouble(point.y) + ")";
}

// Strict comparisons, so rectangles that only touch do not overlap: a display ending at x 1920 and
// a window starting at 1920 do not.
bool overlaps(const Rect& display, const WindowInfoData& window) {
    return display.right > window.left && display.left < window.right &&
           display.bottom > window.top && display.top < window.bottom;
}

// Only the secondary button: a press that cancels.
bool secondaryOnly(const PointerEvent& event) {
    // Exact equality: primary and secondary pressed together is not secondary-only.
    return event.buttons == PointerEvent::secondaryButton;
}

bool includesSecondary(const PointerEvent& event) {
    return (event.buttons & PointerEvent::secondaryButton) != 0;
}

// self is a QPointer, so deliver runs only while the object still exists. An enumeration failure
// surfaces at co_await and is logged.
QCoro::Task<> refreshInto(QPointer<DrawingScreenshot> self,
                          QFuture<std::vector<WindowInfoData>> listing, int generation,
                          std::function<void(int, std::vector<WindowInfoData>)> deliver) {
    try {
        std::vector<WindowInfoData> windows = co_await listing;
        if (self) deliver(generation, std::move(windows));
    } catch (const std::exception& error) {
        // The cache keeps what it held.
        log.line("Failed to refresh window list cache: " + errorText(error));
    }
}

}  // namespace

ScreengrabWindowList& ScreengrabWindowList::instance() {
    // One list object for the whole process, made on first use.
    static ScreengrabWindowList list;
    return list;
}

QFuture<std::vector<WindowInfoData>> ScreengrabWindowList::enumWindows() {
    // The library takes window-list calls beside captures on other threads.
    return QtConcurrent::run(
        [] { return withScreengrab([](Screengrab& grab) { return grab.enumWindows(); }); });
}

DrawingScreenshot::DrawingScreenshot(AnnotationState& state, WindowListSource& windowList,
                                     const OverlayCoordinates& coordinates, OverlaySurface& surface,
                                     QObject* parent)
    : QObject(parent),
      _state(state),
      _windowList(windowList),
      _coordinates(coordinates),
      _surface(surface) {
    // The timer is started only by modes that ask for periodic refresh.
    _windowListTimer.setInterval(kRefreshIntervalMs);
    connect(&_windowListTimer, &QTimer::timeout, this, [this] { refreshWindowListCache(); });
    _listenToState();
}

DrawingScreenshot::~DrawingScreenshot() {
    // The listeners go first, so no state change runs a reaction during the rest of destruction.
    for (const auto& [notifier, token] : _listeners) notifier->removeListener(token);
    stopWindowListCaching();
}

void DrawingScreenshot::_listen(ChangeNotifier& notifier, std::function<void()> reaction) {
    // The notifier is kept with its token so that the destructor can remove each listener.
    _listeners.emplace_back(&notifier, notifier.addListener(std::move(reaction)));
}

void DrawingScreenshot::_listenToState() {
    // Screenshot and video modes refresh the window list periodically.
    _listen(_state.screenshotToolMode,
            [this] { _onPickingModeChanged(_state.screenshotToolMode(), true); });
    _listen(_state.videoRecordingToolMode,
            [this] { _onPickingModeChanged(_state.videoRecordingToolMode(), true); });
    // The frozen desktop does not change: one reading is enough.
    _listen(_state.immediateCaptureMode,
            [this] { _onPickingModeChanged(_state.immediateCaptureMode(), false); });
    _listen(_state.screenshotToolModeStarting, [this] {
        // A screenshot mode that is only starting already takes focus.
        if (_state.screenshotToolModeStarting()) _takeFocus();
    });
    _listen(_state.globalSelectionStart, [this] {
        const auto start = _state.globalSelectionStart();
        // Selection points arrive in virtual-desktop pixels and are kept in this overlay's local
        // pixels.
        _localSelectionStart =
            start ? std::optional(_coordinates.globalToLocal(*start)) : std::nullopt;
        _surface.rebuildCaptureLayer();
    });
    _listen(_state.globalSelectionEnd, [this] {
        const auto end = _state.globalSelectionEnd();
        _localSelectionEnd = end ? std::optional(_coordinates.globalToLocal(*end)) : std::nullopt;
        _surface.rebuildCaptureLayer();
    });
    _listen(_state.globalSelectionActive, [this] {
        // Ending the shared selection clears this overlay's local copy.
        if (!_state.globalSelectionActive()) _clearLocalSelection();
        _surface.rebuildCaptureLayer();
    });
    const auto onHover = [this] {
        const auto hovered = _state.hoveredWindowRect();
        _hoveredWindowLocalRect = hovered ? std::optional(_localRect(*hovered)) : std::nullopt;
        _surface.rebuildCaptureLayer();
    };
    // The rectangle and its version share one reaction.
    _listen(_state.hoveredWindowRect, onHover);
    _listen(_state.hoveredWindowVersion, onHover);
    // Every overlay shows a drag of the screenshot modes once any overlay starts one.
    const auto onDrag = [this] {
        _selectionDragging = _state.toolModeDragActive();
        _surface.rebuildCaptureLayer();
    };
    _listen(_state.toolModeDragActive, onDrag);
    _listen(_state.toolModeDragVersion, onDrag);
}

void DrawingScreenshot::_takeFocus() {
    _surface.takeFocus();
    _surface.requestFrame();
}

void DrawingScreenshot::_onPickingModeChanged(bool on, bool periodicRefresh) {
    // Cleared first: a list that comes at once may already highlight a window.
    _clearAll();
    if (on) {
        startWindowListCaching(periodicRefresh);
        _takeFocus();
    } else {
        stopWindowListCaching();
    }
}

void DrawingScreenshot::startWindowListCaching(bool periodicRefresh) {
    log.line(std::string("Starting window list caching (periodic=") +
             (periodicRefresh ? "true" : "false") + ")");
    _cachingActive = true;
    // The first list to arrive may highlight the window under a resting pointer.
    _hoverAwaitsList = true;
    // Each new generation makes lists still in flight from earlier requests be ignored when they
    // arrive.
    ++_cacheGeneration;
    refreshWindowListCache();
    if (periodicRefresh) {
        _windowListTimer.start();
    } else {
        _windowListTimer.stop();
    }
}

void DrawingScreenshot::stopWindowListCaching() {
    _windowListTimer.stop();
    _cachingActive = false;
    // Bumping the generation here also drops a list that arrives after the mode ended.
    ++_cacheGeneration;
    _cachedWindows.clear();
}

void DrawingScreenshot::refreshWindowListCache() {
    // The app's own windows are read when the request is made and removed when the list arrives.
    std::vector<std::int64_t> own = _surface.ownWindows();
    log.line("Refreshing window list cache. ownWindows=" + std::to_string(own.size()));
    QFuture<std::vector<WindowInfoData>> listing;
    try {
        // A synchronous failure is logged and the cache keeps what it held.
        listing = _windowList.enumWindows();
    } catch (const std::exception& error) {
        log.line("Failed to refresh window list cache: " + errorText(error));
        return;
    }
    refreshInto(this, std::move(listing), _cacheGeneration,
                [this, own = std::move(own)](int generation, std::vector<WindowInfoData> windows) {
                    // A list read for a mode that has ended since changes nothing.
                    if (!_cachingActive || generation != _cacheGeneration) return;
                    log.line("enumWindows returned " + std::to_string(windows.size()) + " windows");
                    // A set, for lookup of each listed window.
                    const std::set<std::int64_t> excluded(own.begin(), own.end());
                    std::string excludedText;
                    for (const std::int64_t hwnd : excluded) {
                        excludedText += (excludedText.empty() ? "" : ", ") + hex(hwnd);
                    }
                    log.line("Excluding hwnds: {" + excludedText + "}");
                    std::erase_if(windows, [&](const WindowInfoData& window) {
                        return excluded.contains(window.hwnd);
                    });
                    _cachedWindows = std::move(windows);
                    log.line("Cached " + std::to_string(_cachedWindows.size()) +
                             " windows after filtering");
                    for (std::size_t i = 0; i < _cachedWindows.size() && i < kLoggedWindows; ++i) {
                        const WindowInfoData& w = _cachedWindows[i];
                        log.line("  - hwnd=" + hex(w.hwnd) + ", title=\"" + w.title +
                                 "\", bounds=(" + std::to_string(w.left) + "," +
                                 std::to_string(w.top) + "," + std::to_string(w.right) + "," +
                                 std::to_string(w.bottom) + ")");
                    }
                    // Runs after every accepted list; _hoverWherePointerRests acts only on the
                    // first.
                    _hoverWherePointerRests();
                });
}

// First match in list order wins. Ranges are half-open: a window spanning 0 to 100 contains x 0
// but not x 100.
std::optional<WindowInfoData> DrawingScreenshot::findWindowAtPointFromCache(int x, int y) const {
    for (const WindowInfoData& window : _cachedWindows) {
        if (window.left <= x && x < window.right && window.top <= y && y < window.bottom) {
            return window;
        }
    }
    return std::nullopt;
}

// Any other selection maps to none, and every pointer handler then returns at once.
DrawingScreenshot::Mode DrawingScreenshot::_mode() const {
    switch (_state.captureModes.selection()) {
        case CaptureSelection::frozenDesktop:
            return Mode::immediateCapture;
        case CaptureSelection::screenshot:
            return Mode::screenshotTool;
        case CaptureSelection::recordingRegion:
            return Mode::videoRegion;
        default:
            return Mode::none;
    }
}

void DrawingScreenshot::_clearLocalSelection() {
    _localSelectionStart.reset();
    _localSelectionEnd.reset();
}

// Ends the gesture but keeps the hovered window.
void DrawingScreenshot::_endGesture() {
    _clearLocalSelection();
    _selectionDragging = false;
    _selectionAnchor.reset();
}

// Also drops the hovered window and redraws.
void DrawingScreenshot::_clearAll() {
    _endGesture();
    _hoveredWindowLocalRect.reset();
    _surface.rebuildCaptureLayer();
}

// E.g. 10.5 rounds to 11 and -10.5 to -11.
Point DrawingScreenshot::_screenPoint(const Point& local) const {
    const Point global = _coordinates.localToGlobal(local);
    // Halves away from zero.
    return {std::round(global.x), std::round(global.y)};
}

Rect DrawingScreenshot::_localRect(const Rect& screen) const {
    return Rect::fromPoints(_coordinates.globalToLocal(screen.topLeft()),
                            _coordinates.globalToLocal(screen.bottomRight()));
}

// The window's edges are used as they are, in virtual-desktop pixels.
Rect DrawingScreenshot::_windowRect(const WindowInfoData& window) const {
    return Rect{static_cast<double>(window.left), static_cast<double>(window.top),
                static_cast<double>(window.right), static_cast<double>(window.bottom)};
}

void DrawingScreenshot::handlePress(const PointerEvent& event) {
    const Mode mode = _mode();
    if (mode == Mode::none) return;
    // Only a press of the secondary button alone cancels. Primary plus secondary starts a gesture.
    if (secondaryOnly(event)) {
        switch (mode) {
            case Mode::immediateCapture:
                // The pending region goes; the frozen desktop and the mode stay.
                _clearLocalSelection();
                _state.captureModes.clearGlobalSelection();
                _surface.rebuildCaptureLayer();
                break;
            default:
                // The mode ends, and its end clears every overlay's selection.
                _state.captureModes.cancel();
                break;
        }
        return;
    }
    // The video-region mode anchors in local pixels, the other modes in virtual-desktop pixels.
    _selectionAnchor =
        mode == Mode::videoRegion ? event.position : _coordinates.localToGlobal(event.position);
    // Kept so that the cursor watch of a later drag starts from the press.
    _pressTime = event.timestamp;
    // Start and end equal the press point, so a zero-size selection shows until the pointer moves.
    _localSelectionStart = event.position;
    _localSelectionEnd = event.position;
    _selectionDragging = false;
    _surface.rebuildCaptureLayer();
}

void DrawingScreenshot::handleDrag(const PointerEvent& event) {
    const Mode mode = _mode();
    if (mode == Mode::none || !_selectionAnchor) return;
    // The secondary button at any point of a drag clears only the selection in immediate capture,
    // and cancels the mode otherwise.
    if (includesSecondary(event)) {
        if (mode == Mode::immediateCapture) {
            _state.captureModes.clearGlobalSelection();
        } else {
            _state.captureModes.cancel();
        }
        _endGesture();
        _surface.rebuildCaptureLayer();
        return;
    }
    if (!_selectionDragging) {
        // A global anchor is converted back to local pixels to measure the distance moved.
        const Point anchor = mode == Mode::videoRegion
                                 ? *_selectionAnchor
                                 : _coordinates.globalToLocal(*_selectionAnchor);
        // Below the threshold the press still counts as a click.
        if ((event.position - anchor).distance() < kDragThreshold) return;
        _startDrag(mode);
    }
    // The video-region mode leaves the shared selection alone; its region stays local until
    // release.
    if (mode != Mode::videoRegion) {
        _state.captureModes.updateGlobalSelection(_coordinates.localToGlobal(event.position));
    }
    _localSelectionEnd = event.position;
    _surface.rebuildCaptureLayer();
}

// The hover highlight goes away here on every mode. Other overlays see the cleared hover and, in
// the screenshot tool, the drag through the shared state.
void DrawingScreenshot::_startDrag(Mode mode) {
    _selectionDragging = true;
    _hoveredWindowLocalRect.reset();
    if (mode == Mode::videoRegion) return;
    _state.hoveredWindowRect = std::nullopt;
    if (mode == Mode::screenshotTool) {
        _state.toolModeDragActive = true;
        _state.toolModeDragVersion = _state.toolModeDragVersion() + 1;
    }
    _state.captureModes.startGlobalSelection(*_selectionAnchor);
    // Outside the video-region mode the shared selection starts at the global anchor, and the
    // cursor is watched from the press time.
    _surface.startCursorWatchFrom(_pressTime);
}

void DrawingScreenshot::handleRelease(const PointerEvent& event) {
    const Mode mode = _mode();
    if (mode == Mode::none || !_selectionAnchor) return;
    // After a drag the region is completed. A click picks a window instead, each mode in its own
    // way.
    if (_selectionDragging) {
        if (mode == Mode::videoRegion) {
            _completeVideoRegion();
        } else {
            _state.captureModes.completeGlobalSelection();
        }
    } else if (mode == Mode::screenshotTool) {
        // The screenshot tool picks only while a window is highlighted; a click on nothing cancels
        // the mode.
        if (_hoveredWindowLocalRect) {
            _selectWindowForToolMode(event.position);
        } else {
            _state.captureModes.cancel();
        }
    } else if (mode == Mode::immediateCapture) {
        _selectWindowForImmediateCapture(event.position);
    } else {
        _selectWindowForVideoRecording(event.position);
    }
    _endGesture();
    _surface.rebuildCaptureLayer();
}

void DrawingScreenshot::_completeVideoRegion() {
    if (!_localSelectionStart || !_localSelectionEnd) return;
    const Rect region = Rect::fromPoints(*_localSelectionStart, *_localSelectionEnd);
    // Both sides must be strictly larger than the minimum, or the mode is cancelled.
    if (region.width() > kMinimumVideoRegion && region.height() > kMinimumVideoRegion) {
        // The region's corners are converted separately to virtual-desktop pixels.
        const Rect screen = Rect::fromPoints(_coordinates.localToGlobal(region.topLeft()),
                                             _coordinates.localToGlobal(region.bottomRight()));
        _state.captureModes.choose(screen);
    } else {
        _state.captureModes.cancel();
    }
}

void DrawingScreenshot::_hoverWherePointerRests() {
    // Only the mode's first list: later ones change nothing until the pointer moves.
    if (!std::exchange(_hoverAwaitsList, false)) return;
    if (_mode() == Mode::none || _selectionDragging) return;
    if (const auto pointer = _surface.pointerPosition()) _updateHoveredWindow(*pointer);
}

void DrawingScreenshot::handleHover(const PointerEvent& event) {
    const Mode mode = _mode();
    // Hover is ignored while a drag is running.
    if (mode == Mode::none || _selectionDragging) return;
    if (mode == Mode::screenshotTool && verboseOutput()) {
        log.line("Tool mode hover at " + describe(event.position) +
                 ", cachedWindows=" + std::to_string(_cachedWindows.size()));
    }
    _updateHoveredWindow(event.position);
}

void DrawingScreenshot::_updateHoveredWindow(const Point& localPosition) {
    try {
        const Point screen = _screenPoint(localPosition);
        const Rect display = _coordinates.displayBounds();
        std::optional<WindowInfoData> found;
        // The first cached window that contains the rounded point and also overlaps this overlay's
        // display wins.
        for (const WindowInfoData& window : _cachedWindows) {
            if (window.left <= screen.x && screen.x < window.right && window.top <= screen.y &&
                screen.y < window.bottom && overlaps(display, window)) {
                found = window;
                break;
            }
        }
        if (verboseOutput()) {
            log.line("_updateHoveredWindow: screen=(" + streamed(screen.x) + "," +
                     streamed(screen.y) + "), display=" + rectText(display) +
                     ", found=" + (found ? found->title : "null"));
        }
        const std::optional<Rect> hovered =
            found ? std::optional(_windowRect(*found)) : std::nullopt;
        // Every overlay hears the change before this one sets its own rectangle.
        _state.hoveredWindowRect = hovered;
        // The version is raised on every update, including one that finds the same window or none.
        _state.hoveredWindowVersion = _state.hoveredWindowVersion() + 1;
        _hoveredWindowLocalRect = hovered ? std::optional(_localRect(*hovered)) : std::nullopt;
        _surface.rebuildCaptureLayer();
    } catch (const std::exception& error) {
        log.line("Error in updateHoveredWindow: " + errorText(error));
    }
}

std::optional<WindowInfoData> DrawingScreenshot::_windowAt(const Point& localPosition) const {
    const Point screen = _screenPoint(localPosition);
    // The point is already rounded, so the casts drop no fraction.
    return findWindowAtPointFromCache(static_cast<int>(screen.x), static_cast<int>(screen.y));
}

// No window under the point, or any failure, cancels the mode.
void DrawingScreenshot::_selectWindowForToolMode(const Point& localPosition) {
    try {
        const auto window = _windowAt(localPosition);
        if (!window) {
            _state.captureModes.cancel();
            return;
        }
        // The window's own rectangle in virtual-desktop pixels, so that repeating the
        // last region takes the same area whatever the display's scale.
        _state.captureModes.choose(_windowRect(*window), window->hwnd);
    } catch (const std::exception& error) {
        log.line("Tool mode window selection failed: " + errorText(error));
        _state.captureModes.cancel();
    }
}

void DrawingScreenshot::_selectWindowForImmediateCapture(const Point& localPosition) {
    const auto window = _windowAt(localPosition);
    // No window: the mode stays on.
    if (window) _state.captureModes.choose(_windowRect(*window), window->hwnd);
}

// In video recording, a click on no window cancels the mode.
void DrawingScreenshot::_selectWindowForVideoRecording(const Point& localPosition) {
    const auto window = _windowAt(localPosition);
    if (!window) {
        _state.captureModes.cancel();
        return;
    }
    _state.captureModes.choose(_windowRect(*window), window->hwnd);
}

}  // namespace quorvel
