// What the user sees of a gesture: the pixels an overlay has on screen after the
// last input event, with no further event, against a full repaint of the
// drawing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/channels/messenger_pair.h"
#include "engine/qt/qt_task_runner.h"
#include "fake_host.h"
#include "overlay_rig.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/cursor_watch_source.h"
#include "services/hotkey_service.h"
#include "services/window_manager_service.h"
#include "widgets/annotation_painter.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel {
namespace {

using testing::PaintCounter;
using testing::processEventsUntil;

class IdleCursorWatch : public CursorWatchSource {
  public:
    bool start() override { return true; }
    bool stop() override { return true; }
    void discardEventsUntil(std::uint32_t) override {}
    std::string getLastError() override { return {}; }
    Broadcast<CursorWatchEvent>& events() override { return _events; }

  private:
    Broadcast<CursorWatchEvent> _events;
};

// "" for equal pictures, else how many pixels differ and the first of them.
// Both are compared as the premultiplied colour channels that the window holds.
std::string differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (((rowA[x] ^ rowB[x]) & 0x00FFFFFFu) == 0) continue;
            if (count++ == 0) first = " first at " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ," + first;
}

// The overlays of both displays in translucent windows, as the application
// makes them, with real Qt mouse events on the left one's layer.
class OverlayRepaintTest : public ::testing::Test {
  protected:
    OverlayRepaintTest()
        : messengers(runner),
          host(messengers.host()),
          windows(messengers.application(),
                  [this]() -> CursorWatchSource& { return cursorWatch; }) {
        host.reply("getDisplays",
                   engine::EncodableList{
                       testing::displayMap(testing::kLeftId, testing::kLeftBounds, 96.0, true),
                       testing::displayMap(testing::kRightId, testing::kRightBounds, 144.0)});
        left = _overlayIn(leftWindow, 0, testing::leftDisplay());
        right = _overlayIn(rightWindow, 1, testing::rightDisplay());
        layer = left->findChild<AnnotationLayer*>();
        settle();
    }
    ~OverlayRepaintTest() override {
        leftWindow.reset();
        rightWindow.reset();
        processEventsUntil([] { return false; }, 50);
    }

    // Lets the event loop run as an idle session would: no input, no sync.
    static void settle(int ms = 80) {
        processEventsUntil([] { return false; }, ms);
    }

    void send(QEvent::Type type, QPointF position, Qt::MouseButton button,
              Qt::MouseButtons buttons) {
        QMouseEvent event(type, position, layer->mapToGlobal(position), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(layer, &event);
    }
    void press(QPointF p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void move(QPointF p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF p) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    // A gesture through `points` with the given pauses (ms) after each step.
    void drag(const std::vector<QPointF>& points, int pause = 0) {
        press(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (pause > 0) settle(pause);
            move(points[i]);
        }
        release(points.back());
    }

    // Runs `step` and waits until the left overlay has painted what it changed.
    void waitForItsFrame(const std::function<void()>& step) {
        const PaintCounter frames(left);
        step();
        processEventsUntil([&frames] { return frames.paints > 0; }, 100);
    }

    // What an overlay's window (the left one's unless told) holds now. The
    // offscreen platform keeps windows without alpha: each pixel is the
    // premultiplied colour painted there.
    QImage onScreen(const DrawingWindow* overlay = nullptr) const {
        overlay = overlay ? overlay : left;
        return overlay->screen()
            ->grabWindow(overlay->window()->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The colour channels of a pixel of onScreen(), black where nothing is drawn.
    static QRgb colourAt(const QImage& screen, int x, int y) {
        return screen.pixel(x, y) & 0x00FFFFFFu;
    }
    // The whole drawing of an overlay (the left one unless told) painted from
    // scratch onto a transparent window, with the software cursor.
    QImage fullRepaint(DrawingWindow* overlay = nullptr) const {
        overlay = overlay ? overlay : left;
        QImage image(overlay->size() * overlay->devicePixelRatioF(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(overlay->devicePixelRatioF());
        image.fill(Qt::transparent);
        QPainter canvas(&image);
        AnnotationPainter(state.strokeStore.list(), state.activeStroke, state.freehandOptions,
                          state, overlay->globalOffset(), overlay->displayBounds(),
                          overlay->displayScaleFactor())
            .paint(canvas, QSizeF(overlay->size()));
        // The software cursor stands over the drawing where the pointer is.
        QWidget& cursor = overlay->softwareCursor().overlay();
        if (cursor.isVisible()) {
            cursor.render(&canvas, cursor.pos(), QRegion(), QWidget::DrawChildren);
        }
        canvas.end();
        image.setDevicePixelRatio(1);
        return image;
    }

    engine::QtTaskRunner runner;
    engine::MessengerPair messengers;
    testing::FakeHost host;
    IdleCursorWatch cursorWatch;
    WindowManagerService windows;
    AnnotationState state;
    CoordinateService coordinates;
    HotkeyService hotkeys{state};
    std::unique_ptr<QWidget> leftWindow = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> rightWindow = std::make_unique<QWidget>();
    DrawingWindow* left = nullptr;
    DrawingWindow* right = nullptr;
    AnnotationLayer* layer = nullptr;

  private:
    DrawingWindow* _overlayIn(const std::unique_ptr<QWidget>& window, int index,
                              DisplayInfo display) {
        window->setAttribute(Qt::WA_TranslucentBackground);
        QPalette palette = window->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = static_cast<QPalette::ColorRole>(role);
            palette.setBrush(QPalette::Inactive, colorRole,
                             palette.brush(QPalette::Active, colorRole));
        }
        window->setPalette(palette);
        auto* overlay = new DrawingWindow(windows, index, display,
                                          DrawingWindowServices{state, coordinates, hotkeys},
                                          testing::quickTiming(), window.get());
        window->setGeometry(QGuiApplication::screens()[index]->geometry());
        overlay->setGeometry(0, 0, window->width(), window->height());
        window->show();
        processEventsUntil([overlay] { return overlay->isVisible(); });
        return overlay;
    }
};

TEST_F(OverlayRepaintTest, LastMoveOfAFastStrokeIsOnScreenWithoutAnotherEvent) {
    state.setTool(Tools::draw);
    press({100, 100});
    settle(30);
    // The first move is painted at once, the next comes within the throttle time
    // and is the last: no later frame would carry it.
    waitForItsFrame([this] { move({120, 100}); });
    move({600, 100});
    release({600, 100});
    settle();

    ASSERT_EQ(state.strokeStore.size(), 1u);
    // The smoothed stroke ends well past its first 20 pixels.
    const QImage screen = onScreen();
    EXPECT_NE(colourAt(screen, 350, 100), 0u);
    EXPECT_EQ(differingPixels(screen, fullRepaint()), "");
}

TEST_F(OverlayRepaintTest, AMoveShowsItsStrokeAndTheCursorInOneFrame) {
    state.setTool(Tools::draw);
    press({100, 100});
    settle(30);
    move({400, 100});
    // One pass of the event loop, no timer: the frame the move asked for.
    QCoreApplication::processEvents();
    ASSERT_EQ(left->softwareCursor().overlay().pos(), QPoint(400 - 12, 100 - 12));
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "");
    // Nothing of the move was left for a second frame.
    const PaintCounter frames(left);
    settle(40);
    EXPECT_EQ(frames.paints, 0);
    release({400, 100});
}

// After a stall the event loop hands over the moves that piled up after the
// frame's rebuild and before its paint: that frame shows them, not one a whole
// interval later.
TEST_F(OverlayRepaintTest, AMoveHandedOverBeforeTheFramePaintsIsShownInThatFrame) {
    state.setTool(Tools::draw);
    press({100, 100});
    settle(30);
    move({200, 100});
    move({400, 100});
    QCoreApplication::processEvents();
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "");
    const PaintCounter frames(left);
    settle(40);
    EXPECT_EQ(frames.paints, 0);
    release({400, 100});
}

TEST_F(OverlayRepaintTest, LastEraserHitIsOnScreenWithoutAnotherEvent) {
    state.strokeStore.addStroke(testing::dotAt({300, 300}));
    state.strokeStore.addStroke(testing::dotAt({700, 300}));
    settle();
    state.setTool(Tools::erase);
    press({100, 300});
    settle(30);
    waitForItsFrame([this] { move({300, 300}); });
    move({700, 300});
    release({700, 300});
    settle();

    EXPECT_EQ(state.strokeStore.size(), 0u);
    // The dot is gone from under the eraser's cursor, which the repaint has too.
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "");
}

TEST_F(OverlayRepaintTest, WhatIsOnScreenEqualsAFullRepaintForEveryToolAndEdit) {
    const ToolOptions defaults = state.toolOptions();
    const auto draw = [&](Tools tool, ToolOptions options, std::vector<QPointF> points) {
        state.toolOptions = options;
        state.setTool(tool);
        // Slow enough that the stroke is painted piece by piece while it grows.
        drag(points, 5);
        settle();
        SCOPED_TRACE(std::string(name(tool)));
        EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "");
    };
    const std::vector<QPointF> zigzag = {{60, 60},  {120, 90},  {180, 60}, {240, 95},
                                         {300, 60}, {360, 100}, {420, 70}, {480, 110}};
    // A highlighter that crosses itself: its overlap must not darken.
    const std::vector<QPointF> loop = {{100, 200}, {250, 260}, {300, 200}, {200, 150},
                                       {150, 260}, {120, 320}, {320, 300}};
    const std::vector<QPointF> diagonal = {{80, 400}, {200, 450}, {420, 520}};
    const auto strokeOptions = [](StrokePattern pattern, double width) {
        return StrokeToolOptions(pattern, width, Color(0xFF2196F3), true);
    };
    draw(Tools::draw, defaults, zigzag);
    draw(Tools::draw, defaults.copyWith({.draw = strokeOptions(StrokePattern::dashed, 5)}),
         {{60, 620}, {160, 640}, {260, 600}, {360, 660}});
    draw(Tools::hightlight, defaults, loop);
    draw(Tools::line, defaults.copyWith({.line = strokeOptions(StrokePattern::dashed, 3)}),
         diagonal);
    draw(Tools::arrows, defaults.copyWith({.arrows = strokeOptions(StrokePattern::solid, 6)}),
         {{500, 300}, {560, 200}, {700, 250}});
    const struct {
        ShapeKind kind;
        ShapeFillStyle fill;
        BorderPattern border;
    } shapes[] = {{ShapeKind::square, ShapeFillStyle::stroke, BorderPattern::dashed},
                  {ShapeKind::circle, ShapeFillStyle::fill, BorderPattern::solid},
                  {ShapeKind::star, ShapeFillStyle::stroke, BorderPattern::solid},
                  {ShapeKind::diamond, ShapeFillStyle::stroke, BorderPattern::dashed}};
    double x = 520;
    for (const auto& s : shapes) {
        draw(Tools::shapes,
             defaults.copyWith(
                 {.shapes = ShapeToolOptions(s.kind, s.fill, s.border, 5, Color(0xCC4CAF50))}),
             {{x, 380}, {x + 60, 420}, {x + 90, 470}});
        x += 110;
    }
    ASSERT_EQ(state.strokeStore.size(), 9u);

    // The highlighter moved over the strokes around it, the eraser through two
    // strokes, then both undone.
    state.setTool(Tools::move);
    drag({{250, 260}, {270, 250}, {330, 240}}, 5);
    settle();
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "") << "after move";
    state.setTool(Tools::erase);
    drag({{60, 60}, {200, 450}, {420, 520}}, 5);
    settle();
    EXPECT_LT(state.strokeStore.size(), 9u);
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "") << "after erase";
    state.undo();
    settle();
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "") << "after undo of the erase";
    state.undo();
    settle();
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "") << "after undo of the move";
}

TEST_F(OverlayRepaintTest, DrawingOnOneDisplayRepaintsNoOtherOverlayAndOnlyWhatChanged) {
    std::vector<QRect> leftRegions;
    class RegionRecorder : public QObject {
      public:
        explicit RegionRecorder(std::vector<QRect>& regions) : _regions(regions) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                _regions.push_back(static_cast<QPaintEvent*>(event)->region().boundingRect());
            }
            return false;
        }

      private:
        std::vector<QRect>& _regions;
    } recorder(leftRegions);
    layer->installEventFilter(&recorder);

    state.setTool(Tools::draw);
    settle();
    press({100, 500});
    // The press activates the left window, which the window system may repaint
    // whole; from then on only the stroke's end is new.
    settle(20);
    leftRegions.clear();
    const PaintCounter rightPaints(right->findChild<AnnotationLayer*>());
    for (int i = 1; i < 40; ++i) {
        settle(4);
        move({100.0 + 10 * i, 500.0 + (i % 2) * 4});
    }
    settle();
    const std::size_t whileDrawing = leftRegions.size();
    release({490, 500});
    settle();

    EXPECT_EQ(rightPaints.paints, 0);
    ASSERT_GT(whileDrawing, 5u);
    // While the stroke grows, a frame repaints its end, not the stroke.
    for (std::size_t i = 0; i < whileDrawing; ++i) {
        EXPECT_LT(leftRegions[i].width(), 120) << i;
        EXPECT_LT(leftRegions[i].height(), 60) << i;
    }
    layer->removeEventFilter(&recorder);
}

TEST_F(OverlayRepaintTest, AStrokeThatReachesADisplayLateAndLeavesItIsShownThereAsItIs) {
    // A line started on the right display, pulled onto the left one and back:
    // the left overlay has nothing to do while the stroke is away and must still
    // show its part once it comes, and clear it when it goes.
    const auto blank = [](const QImage& screen) {
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                if ((screen.pixel(x, y) & 0x00FFFFFFu) != 0) return false;
            }
        }
        return true;
    };
    state.setTool(Tools::line);
    // The left layer has the pointer grabbed: positions right of 1920 lie on the
    // right display.
    press({2300, 300});
    settle(20);
    move({2200, 320});
    settle(30);
    const PaintCounter leftPaints(layer);
    move({2250, 360});
    settle(30);
    EXPECT_EQ(leftPaints.paints, 0);

    move({1700, 400});
    settle(30);
    ASSERT_FALSE(blank(onScreen()));
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "") << "come";
    move({2100, 500});
    settle(30);
    EXPECT_TRUE(blank(onScreen())) << "gone";
    move({1800, 200});
    settle(30);
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "") << "come again";
    release({1800, 200});
    settle();
    EXPECT_EQ(differingPixels(onScreen(), fullRepaint()), "") << "filed";
}

}  // namespace
}  // namespace quorvel
