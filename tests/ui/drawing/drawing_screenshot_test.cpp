/*
 * Tests the screenshot selection on one overlay. A fake WindowListSource answers, holds or fails
 * window readings, and capture outcomes are collected from the state's outcome listeners.
 * DrawingScreenshotTest drives DrawingScreenshot directly: caching of the window list, hit-testing
 * a hover, and the press, drag and release rules of the screenshot, frozen-desktop and recording
 * modes. OverlaySelectionTest sends real Qt mouse events to a full DrawingWindow and reads the
 * alpha of the rendered picture. The CaptureOverlayLayer tests check which region a changed
 * painter repaints, and that the mode shows with no known display.
 */
#include "windows/drawing/drawing_screenshot.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPromise>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/errors.h"
#include "capture_exception.h"
#include "fake_overlay.h"
#include "overlay_rig.h"
#include "services/annotation_state.h"
#include "task_await.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/capture_overlay_layer.h"
#include "windows/drawing/drawing_window.h"
#include "windows/drawing/overlay_coordinates.h"

namespace quorvel {
namespace {

// The mode started and ready, as its flow leaves it.
void select(AnnotationState& state, CaptureMode mode) {
    // Begins the mode and enters it at once, so tests skip the steps of the mode's own flow.
    state.captureModes.enter(state.captureModes.begin(mode));
}

using testing::processEventsUntil;

// Builds a window entry from its edges in virtual-desktop pixels; every entry gets the same class
// name.
WindowInfoData window(std::int64_t hwnd, int left, int top, int right, int bottom,
                      std::string title) {
    return {.hwnd = hwnd,
            .left = left,
            .top = top,
            .right = right,
            .bottom = bottom,
            .title = std::move(title),
            .className = "probe"};
}

// The desktop's windows as the test sets them; a held reading answers only when
// the test releases it.
class FakeWindowList : public WindowListSource {
  public:
    // Every call is counted. A failing list finishes the future with a CaptureException. A holding
    // list keeps the promise unfinished until released. Otherwise the future finishes with the
    // current windows. The shared_ptr keeps held promises alive after the call returns.
    QFuture<std::vector<WindowInfoData>> enumWindows() override {
        ++readings;
        auto promise = std::make_shared<QPromise<std::vector<WindowInfoData>>>();
        QFuture<std::vector<WindowInfoData>> future = promise->future();
        promise->start();
        if (failing) {
            promise->setException(std::make_exception_ptr(CaptureException("no list")));
            promise->finish();
        } else if (holdReadings) {
            held.push_back(promise);
        } else {
            promise->addResult(windows);
            promise->finish();
        }
        return future;
    }

    // Answers all held readings, oldest first.
    void releaseHeld() {
        while (!held.empty()) releaseFirst();
    }
    // Needs at least one held reading. It answers the oldest with the windows as they stand at
    // release time, not at the time of the request.
    void releaseFirst() {
        held.front()->addResult(windows);
        held.front()->finish();
        held.erase(held.begin());
    }

    std::vector<WindowInfoData> windows;
    bool holdReadings = false;
    bool failing = false;
    int readings = 0;
    std::vector<std::shared_ptr<QPromise<std::vector<WindowInfoData>>>> held;
};

PointerEvent pointer(Point position, int buttons = PointerEvent::primaryButton) {
    return PointerEvent{.position = position, .buttons = buttons};
}

// One overlay's selection on a display at (1920, 0) with scale 1.5, whose own
// windows are 0x77 and 0x78.
class DrawingScreenshotTest : public ::testing::Test {
  protected:
    static constexpr double kScale = 1.5;
    static inline const Point kOrigin{1920, 0};

    // The list order is read front to back: the overlay's own window 0x77 comes first, then
    // "front", then "back" (which encloses front), then the toolbar 0x78. The fixture's listener
    // records each chosen outcome and counts every other kind as a cancel.
    DrawingScreenshotTest() {
        list.windows = {window(0x77, 1920, 0, 3456, 1152, "overlay"),
                        window(0x10, 2000, 100, 2300, 400, "front"),
                        window(0x20, 1950, 50, 2600, 700, "back"),
                        window(0x78, 0, 0, 100, 100, "toolbar")};
        selection = std::make_unique<DrawingScreenshot>(state, list, coordinates, overlay);
        state.captureModes.outcomes.add([this](const CaptureOutcome& outcome) {
            if (outcome.kind == CaptureOutcome::Kind::chosen) {
                completed.push_back({outcome.region, outcome.window});
            } else {
                ++cancelled;
            }
        });
    }

    // Local position of a virtual-desktop point on this display.
    static Point local(double x, double y) {
        // Inverse of the display mapping; for example, (2070, 150) gives ((2070 - 1920) / 1.5, 150
        // / 1.5) = (100, 100).
        return {(x - kOrigin.x) / kScale, (y - kOrigin.y) / kScale};
    }

    void startToolMode() {
        select(state, CaptureMode::screenshot);
        // Runs the event loop until the mode's first reading has filled the cache.
        processEventsUntil([this] { return !selection->cachedWindows().empty(); });
    }

    void click(Point at) {
        selection->handlePress(pointer(at));
        selection->handleRelease(pointer(at, 0));
    }

    AnnotationState state;
    FakeWindowList list;
    CoordinateService coordinateService;
    // The display at (1920, 0) with scale 1.5.
    const OverlayCoordinates coordinates{coordinateService, testing::rightDisplay()};
    // The overlay's own handles, which the cache must leave out.
    testing::FakeOverlay overlay{{0x77, 0x78}};
    // The press times from which the system-wide tracking was started.
    std::vector<std::uint32_t>& cursorWatchStarts = overlay.cursorWatchStarts;
    std::unique_ptr<DrawingScreenshot> selection;
    int cancelled = 0;
    std::vector<std::pair<Rect, std::optional<std::int64_t>>> completed;
};

// Of the four windows, the two own handles are dropped, leaving front then back, and the refresh
// timer runs while the mode is on.
TEST_F(DrawingScreenshotTest, CacheLeavesOutOwnWindowsAndTheFrontWindowWins) {
    startToolMode();
    ASSERT_EQ(selection->cachedWindows().size(), 2u);
    EXPECT_EQ(selection->cachedWindows()[0].hwnd, 0x10);
    EXPECT_EQ(selection->cachedWindows()[1].hwnd, 0x20);
    EXPECT_TRUE(selection->windowListTimerActive());

    struct Case {
        int x, y;
        std::optional<std::int64_t> hwnd;
    };
    // Left and top edges belong to a window; right and bottom edges do not. So (2299, 399) is
    // still front and (2300, 200) falls through to back. (2600, 200) lies past back's right edge
    // and hits nothing, and back's corner (1950, 50) is inside it.
    for (const Case& c :
         {Case{2100, 200, 0x10}, Case{2299, 399, 0x10}, Case{2300, 200, 0x20},
          Case{2100, 400, 0x20}, Case{2600, 200, std::nullopt}, Case{1950, 50, 0x20}}) {
        const auto found = selection->findWindowAtPointFromCache(c.x, c.y);
        EXPECT_EQ(found ? std::optional(found->hwnd) : std::nullopt, c.hwnd) << c.x << ", " << c.y;
    }
}

// The hover is converted with this overlay's origin and scale before the hit test. The local
// rectangle comes back through the inverse mapping.
TEST_F(DrawingScreenshotTest, HoverConvertsWithTheOverlaysOwnOriginAndScale) {
    startToolMode();
    // Local (100, 100) is (2070, 150) on the desktop: inside "front".
    selection->handleHover(pointer({100, 100}, 0));
    ASSERT_TRUE(state.hoveredWindowRect());
    EXPECT_EQ(*state.hoveredWindowRect(), (Rect{2000, 100, 2300, 400}));
    ASSERT_TRUE(selection->hoveredWindowLocalRect());
    EXPECT_EQ(*selection->hoveredWindowLocalRect(),
              Rect::fromPoints(local(2000, 100), local(2300, 400)));

    // A click there saves that window; the region kept for repeating is the window's
    // rectangle in virtual-desktop pixels.
    click({100, 100});
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].first, (Rect{2000, 100, 2300, 400}));
    EXPECT_EQ(completed[0].second, 0x10);
    EXPECT_EQ(state.captureModes.lastScreenshotRegion(), (Rect{2000, 100, 2300, 400}));
    EXPECT_FALSE(state.screenshotToolMode());
}

// The pointer resting on a window as the mode starts: its highlight shows before
// any motion, in both screenshot modes; an overlay without the pointer leaves the
// highlight to the one that has it.
TEST_F(DrawingScreenshotTest, TheWindowUnderARestingPointerIsHighlightedAsTheModeStarts) {
    // Each mode runs twice. With the pointer resting over front, the highlight must appear with no
    // hover event. With no pointer on this overlay, a rectangle already set elsewhere must be left
    // alone.
    for (const CaptureMode mode : {CaptureMode::screenshot, CaptureMode::frozenDesktop}) {
        SCOPED_TRACE(static_cast<int>(mode));
        overlay.pointer = local(2100, 200);
        select(state, mode);
        EXPECT_TRUE(processEventsUntil([this] { return state.hoveredWindowRect().has_value(); }));
        EXPECT_EQ(state.hoveredWindowRect(), (Rect{2000, 100, 2300, 400}));
        ASSERT_TRUE(selection->hoveredWindowLocalRect());
        // Cancelling ends the mode so the next select starts from idle.
        state.captureModes.cancel();

        const Rect elsewhere{0, 0, 50, 50};
        state.hoveredWindowRect = elsewhere;
        overlay.pointer = std::nullopt;
        select(state, mode);
        processEventsUntil([this] { return !selection->cachedWindows().empty(); });
        EXPECT_EQ(state.hoveredWindowRect(), elsewhere);
        state.captureModes.cancel();
    }
}

// A line at every pointer move would flood the log: only --verbose asks for them.
TEST_F(DrawingScreenshotTest, HoveringWritesNoLineUnlessVerboseOutputIsAskedFor) {
    startToolMode();
    // Capturing the output of one hover; the highlight is still set although nothing is logged.
    EXPECT_EQ(testing::output([this] { selection->handleHover(pointer({100, 100}, 0)); }), "");
    EXPECT_TRUE(state.hoveredWindowRect());
}

// The threshold is 6 local pixels: 5.9 stays a click and 6.0 starts a region. The region is 6 ×
// 1.5 = 9 desktop pixels wide and has no height, since the drag is horizontal. (2700, 800) lies
// right of back's 2600 edge, so the click there highlights nothing.
TEST_F(DrawingScreenshotTest, DragOfSixPixelsSelectsARegionAndLessIsAClick) {
    struct Case {
        double distance;
        bool region;
    };
    for (const Case& c : {Case{5.9, false}, Case{6.0, true}}) {
        SCOPED_TRACE(c.distance);
        completed.clear();
        cancelled = 0;
        startToolMode();
        const Point start = local(2700, 800);  // over no window
        PointerEvent press = pointer(start);
        // The press time is what cursorWatchStarts records when a drag begins.
        press.timestamp = 1234;
        selection->handlePress(press);
        selection->handleDrag(pointer(start + Point{c.distance, 0}));
        EXPECT_EQ(selection->selectionDragging(), c.region);
        EXPECT_EQ(state.globalSelectionActive(), c.region);
        selection->handleRelease(pointer(start + Point{c.distance, 0}, 0));
        if (c.region) {
            ASSERT_EQ(completed.size(), 1u);
            EXPECT_EQ(completed[0].first, (Rect{2700, 800, 2700 + c.distance * kScale, 800}));
            EXPECT_EQ(completed[0].second, std::nullopt);
        } else {
            // A click with no window highlighted cancels the mode.
            EXPECT_TRUE(completed.empty());
            EXPECT_EQ(cancelled, 1);
        }
        EXPECT_FALSE(state.screenshotToolMode());
        EXPECT_FALSE(selection->hasAnchor());
    }
    // Once, from the press of the drag, so that the press does not end it.
    EXPECT_EQ(cursorWatchStarts, std::vector<std::uint32_t>{1234});
}

// Local (10, 10) is desktop (1920 + 15, 15) and local (30, 40) is (1920 + 45, 60). The drag raises
// the shared drag version by one so other overlays can follow it.
TEST_F(DrawingScreenshotTest, DragTellsEveryOverlayAndFollowsThePointer) {
    startToolMode();
    selection->handlePress(pointer({10, 10}));
    const int version = state.toolModeDragVersion();
    selection->handleDrag(pointer({30, 40}));
    EXPECT_TRUE(state.toolModeDragActive());
    EXPECT_EQ(state.toolModeDragVersion(), version + 1);
    EXPECT_EQ(state.globalSelectionStart(), (Point{1935, 15}));
    EXPECT_EQ(state.globalSelectionEnd(), (Point{1965, 60}));
    EXPECT_EQ(selection->localSelectionEnd(), (Point{30, 40}));
    // No hover while dragging.
    selection->handleHover(pointer(local(2100, 200), 0));
    EXPECT_FALSE(state.hoveredWindowRect());
}

// A secondary press cancels the mode. Mid-drag, a move that adds the secondary button cancels too,
// clearing the shared selection and the anchor with nothing completed.
TEST_F(DrawingScreenshotTest, RightButtonCancelsTheToolMode) {
    startToolMode();
    selection->handlePress(pointer({10, 10}, PointerEvent::secondaryButton));
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(state.screenshotToolMode());

    // Mid-drag too.
    startToolMode();
    selection->handlePress(pointer({10, 10}));
    selection->handleDrag(pointer({40, 10}));
    selection->handleDrag(
        pointer({50, 10}, PointerEvent::primaryButton | PointerEvent::secondaryButton));
    EXPECT_EQ(cancelled, 2);
    EXPECT_FALSE(state.globalSelectionActive());
    EXPECT_FALSE(selection->hasAnchor());
    EXPECT_TRUE(completed.empty());
}

// A reading still held when the mode ends must not refill the cache after it.
TEST_F(DrawingScreenshotTest, AfterTheModeTheCacheIsEmptyAndLateListsChangeNothing) {
    startToolMode();
    list.holdReadings = true;
    selection->refreshWindowListCache();
    ASSERT_EQ(list.held.size(), 1u);

    state.captureModes.cancel();
    EXPECT_TRUE(selection->cachedWindows().empty());
    EXPECT_FALSE(selection->windowListTimerActive());

    list.releaseHeld();
    // A predicate that never holds just runs the event loop until the limit passed as the second
    // argument.
    processEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(selection->cachedWindows().empty());

    // A reading begun before the next mode that ends during it is dropped too; the
    // mode's own reading fills the cache.
    selection->refreshWindowListCache();
    select(state, CaptureMode::screenshot);
    ASSERT_EQ(list.held.size(), 2u);
    list.releaseFirst();
    processEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(selection->cachedWindows().empty());
    list.releaseFirst();
    EXPECT_TRUE(processEventsUntil([this] { return !selection->cachedWindows().empty(); }));
}

// A reading that fails leaves the two windows already cached.
TEST_F(DrawingScreenshotTest, FailedRefreshKeepsTheCache) {
    startToolMode();
    list.failing = true;
    selection->refreshWindowListCache();
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(selection->cachedWindows().size(), 2u);
}

TEST_F(DrawingScreenshotTest, ImmediateCaptureReadsOnceAndKeepsTheModeOnMisses) {
    std::vector<std::pair<Rect, std::int64_t>> picked;
    std::vector<Rect> regions;
    // Sorts outcomes by whether they carry a window rather than by kind; the fixture's own
    // listener still runs alongside.
    state.captureModes.outcomes.add([&](const CaptureOutcome& outcome) {
        if (outcome.window) {
            picked.push_back({outcome.region, *outcome.window});
        } else {
            regions.push_back(outcome.region);
        }
    });
    const auto freeze = [&] {
        select(state, CaptureMode::frozenDesktop);
        processEventsUntil([this] { return !selection->cachedWindows().empty(); });
    };
    freeze();
    // The frozen desktop reads the list once and starts no refresh timer.
    EXPECT_FALSE(selection->windowListTimerActive());
    EXPECT_EQ(list.readings, 1);

    // A click over no window neither picks nor ends the mode.
    click(local(2700, 800));  // no window: nothing, the mode stays
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(state.immediateCaptureMode());

    // A right press drops the pending region but not the mode.
    selection->handlePress(pointer({10, 10}));
    selection->handleDrag(pointer({40, 40}));
    selection->handlePress(pointer({40, 40}, PointerEvent::secondaryButton));
    EXPECT_FALSE(state.globalSelectionActive());
    EXPECT_EQ(state.globalSelectionEnd(), std::nullopt);
    EXPECT_TRUE(state.immediateCaptureMode());

    // A click over front picks that window with its handle, never a region.
    click(local(2100, 200));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].first, (Rect{2000, 100, 2300, 400}));
    EXPECT_EQ(picked[0].second, 0x10);
    EXPECT_TRUE(regions.empty()) << "a click picks the window, never a region";

    freeze();

    selection->handlePress(pointer({10, 10}));
    selection->handleDrag(pointer({110, 60}));
    selection->handleRelease(pointer({110, 60}, 0));
    ASSERT_EQ(regions.size(), 1u);
    // The drag from local (10, 10) to (110, 60) maps to (1935, 15) and (1920 + 165, 90) = (2085,
    // 90).
    EXPECT_EQ(regions[0], (Rect{1935, 15, 2085, 90}));
}

TEST_F(DrawingScreenshotTest, RecordingRegionLargerThanFiveByFiveStartsTheRecording) {
    std::vector<std::pair<Rect, std::optional<std::int64_t>>> chosen;
    int cancels = 0;
    state.captureModes.outcomes.add([&](const CaptureOutcome& outcome) {
        if (outcome.kind == CaptureOutcome::Kind::chosen) {
            chosen.emplace_back(outcome.region, outcome.window);
        } else {
            ++cancels;
        }
    });
    struct Case {
        Point size;
        bool records;
    };
    // The 6 × 5 local drag is cancelled and the 6 × 6 one records. From (100, 100), the recorded
    // corners map to (2070, 150) and (1920 + 159, 159) = (2079, 159).
    for (const Case& c : {Case{{6, 5}, false}, Case{{6, 6}, true}}) {
        select(state, CaptureMode::recording);
        processEventsUntil([this] { return !selection->cachedWindows().empty(); });
        selection->handlePress(pointer({100, 100}));
        selection->handleDrag(pointer(Point{100, 100} + c.size));
        selection->handleRelease(pointer(Point{100, 100} + c.size, 0));
        EXPECT_EQ(chosen.size(), c.records ? 1u : 0u);
    }
    EXPECT_EQ(cancels, 1);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].first, (Rect{2070, 150, 2079, 159}));
    EXPECT_EQ(chosen[0].second, std::nullopt);

    // A click picks the window under it with its handle, none cancels.
    chosen.clear();
    select(state, CaptureMode::recording);
    processEventsUntil([this] { return !selection->cachedWindows().empty(); });
    click(local(2100, 200));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].first, (Rect{2000, 100, 2300, 400}));
    EXPECT_EQ(chosen[0].second, 0x10);
    select(state, CaptureMode::recording);
    processEventsUntil([this] { return !selection->cachedWindows().empty(); });
    click(local(2700, 800));
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(state.videoRecordingToolMode());
}

// The overlay of the right-hand display (at (1920, 0), scale 1.5) with real mouse
// events: the highlighted window lies where the window is, on this display.
class OverlaySelectionTest : public ::testing::Test {
  protected:
    // The single window at (2070, 150)–(2370, 450) maps to local (100, 100)–(300, 300). The window
    // is shown and painted before the layer is looked up among its children. The listener keeps
    // only the last chosen outcome.
    OverlaySelectionTest() {
        list.windows = {window(0x10, 2070, 150, 2370, 450, "probe")};
        overlay = std::make_unique<DrawingWindow>(
            rig.windows, 1, testing::rightDisplay(),
            DrawingWindowServices{.annotationState = rig.state,
                                  .coordinateService = rig.coordinates,
                                  .hotkeyService = rig.hotkeys,
                                  .windowList = list},
            testing::quickTiming());
        testing::OverlayRig::showAndPaint(*overlay);
        layer = overlay->findChild<AnnotationLayer*>();
        rig.state.captureModes.outcomes.add([this](const CaptureOutcome& outcome) {
            if (outcome.kind == CaptureOutcome::Kind::chosen) {
                completed = {outcome.region, outcome.window};
            }
        });
    }
    // The window is destroyed in the destructor body, before any member of the fixture.
    ~OverlaySelectionTest() override { overlay.reset(); }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The global position comes from the layer's own mapping, and the event is delivered to
        // the layer synchronously.
        QMouseEvent event(type, at, layer->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(layer, &event);
    }

    // What the overlay shows over the desktop, in its physical pixels.
    QImage screen() {
        // Events run first so queued repaints land. The image has the overlay's size in physical
        // pixels, and its pixel ratio lets render work in logical coordinates.
        processEventsUntil([] { return false; }, 30);
        const qreal ratio = overlay->devicePixelRatioF();
        QImage image(overlay->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        overlay->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    testing::OverlayRig rig;
    FakeWindowList list;
    std::unique_ptr<DrawingWindow> overlay;
    AnnotationLayer* layer = nullptr;
    std::optional<std::pair<Rect, std::optional<std::int64_t>>> completed;
};

TEST_F(OverlaySelectionTest, HoverHighlightsTheWindowAtItsPlaceAndAClickPicksIt) {
    ASSERT_NE(layer, nullptr);
    rig.state.setTool(Tools::screenshot);
    select(rig.state, CaptureMode::screenshot);
    processEventsUntil([this] { return !overlay->screenshot().cachedWindows().empty(); });

    // Before any hover: dimmed all over.
    QImage image = screen();
    // Alpha 128 is the dimming shown where no window is cut out.
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 128);

    // The window's top-left (2070, 150) is local (100, 100); its size 200 x 200 local.
    mouse(QEvent::MouseMove, {150, 150}, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(overlay->screenshot().hoveredWindowLocalRect());
    EXPECT_EQ(*overlay->screenshot().hoveredWindowLocalRect(), (Rect{100, 100, 300, 300}));
    image = screen();
    const double r = image.devicePixelRatio();
    // Looks up a logical position in the physical-pixel image.
    const auto at = [&](double x, double y) {
        return image.pixel(static_cast<int>(x * r), static_cast<int>(y * r));
    };
    // Inside the cut-out the overlay is fully transparent; 10 logical pixels outside either edge
    // it is dimmed again.
    EXPECT_EQ(qAlpha(at(101, 101)), 0);
    EXPECT_EQ(qAlpha(at(299, 299)), 0);
    EXPECT_EQ(qAlpha(at(90, 200)), 128);
    EXPECT_EQ(qAlpha(at(310, 200)), 128);

    mouse(QEvent::MouseButtonPress, {150, 150}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->first, (Rect{2070, 150, 2370, 450}));
    EXPECT_EQ(completed->second, 0x10);
    // The mode is over: the layer is gone and the cache empty.
    image = screen();
    // Once the pick ends the mode, the dimming layer is gone, so the former dim area reads alpha
    // 0.
    EXPECT_EQ(qAlpha(at(90, 200)), 0);
    EXPECT_TRUE(overlay->screenshot().cachedWindows().empty());
}

TEST(CaptureOverlayLayerTest, AMovingCutOutRepaintsOnlyTheOldAndTheNewOne) {
    using Layer = CaptureOverlayLayer;
    const QSizeF size(1920, 1080);
    const auto hovering = [](std::optional<Rect> rect) {
        return Layer::ScreenshotOverlay(ScreenshotModeOverlayPainter{.hoveredRect = rect});
    };
    // The repaint reach of a cut-out extends 4 pixels past each edge. QRect's corners are
    // inclusive, hence the minus 1 on right and bottom.
    const auto reach = [](int l, int t, int r, int b) {
        return QRect(QPoint(l - 4, t - 4), QPoint(r + 4 - 1, b + 4 - 1));
    };
    // From one window to another: both with their frames.
    EXPECT_EQ(Layer::changedRegion(hovering(Rect{100, 100, 200, 200}),
                                   hovering(Rect{500, 100, 700, 300}), size),
              QRegion(reach(100, 100, 200, 200)) + QRegion(reach(500, 100, 700, 300)));
    // From the whole screen dimmed to one window: that window.
    EXPECT_EQ(Layer::changedRegion(hovering(std::nullopt), hovering(Rect{10, 10, 20, 20}), size),
              QRegion(reach(10, 10, 20, 20)));
    // An unchanged cut-out repaints nothing.
    EXPECT_EQ(Layer::changedRegion(hovering(Rect{1, 1, 2, 2}), hovering(Rect{1, 1, 2, 2}), size),
              QRegion());
    // Another painter, or another frozen picture: everything.
    EXPECT_EQ(Layer::changedRegion(hovering(std::nullopt), Layer::ScreenshotOverlay(), size),
              std::nullopt);
    const QImage first(4, 4, QImage::Format_RGB32);
    const auto frozen = [](const QImage& image) {
        return Layer::ScreenshotOverlay(ImmediateCaptureOverlayPainter{
            .selectionStart = Point{0, 0}, .selectionEnd = Point{0, 0}, .desktopImage = image});
    };
    EXPECT_EQ(Layer::changedRegion(frozen(first), frozen(first), size), QRegion());
    // The copy holds the same pixels but is another image, and that alone makes the whole layer
    // repaint.
    EXPECT_EQ(Layer::changedRegion(frozen(first), frozen(first.copy()), size), std::nullopt);
}

TEST(CaptureOverlayLayerTest, WithoutAnyKnownDisplayTheModeIsStillShown) {
    testing::OverlayRig rig;
    // The host answers with no displays, so the overlay cannot know the virtual screen bounds.
    rig.host.reply("getDisplays", engine::EncodableList{});
    FakeWindowList list;
    DrawingWindow overlay(rig.windows, 0, testing::leftDisplay(),
                          DrawingWindowServices{.annotationState = rig.state,
                                                .coordinateService = rig.coordinates,
                                                .hotkeyService = rig.hotkeys,
                                                .windowList = list},
                          testing::quickTiming());
    testing::OverlayRig::showAndPaint(overlay);
    processEventsUntil([] { return false; }, 50);
    ASSERT_THROW(overlay.virtualScreenBounds(), StateError);

    // Even with no display known, entering the mode paints the dimming over the overlay.
    select(rig.state, CaptureMode::screenshot);
    QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(100, 100)), 128);
}

}  // namespace
}  // namespace quorvel
