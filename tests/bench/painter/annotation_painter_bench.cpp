// What a frame of an overlay costs for the common actions, done as the overlay
// does them: the change is made, the repaint region is worked out from it (the
// boxes of what changed) and only that region of a 1920 x 1080 layer is
// painted from the filed-stroke cache and the active stroke. Drawing, moving,
// erasing, undoing and filing over 1,000 or 10,000 mixed filed strokes. Run
// with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <random>

#include "services/annotation_state.h"
#include "widgets/active_stroke_damage.h"
#include "widgets/active_stroke_layer.h"
#include "widgets/annotation_painter.h"
#include "widgets/filed_stroke_layer.h"

namespace quorvel {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class StrokeMaker {
  public:
    Point point() { return {_x(_random), _y(_random)}; }

    // A hand-drawn path: 3-pixel steps whose heading turns a little each time,
    // kept on the screen.
    Stroke freehand(Tools tool, int count, double width, Point at) {
        Stroke stroke{.tool = tool, .color = Color(0xFFF44336), .strokeWidth = width};
        double heading = _turn(_random) * 20;
        for (int i = 0; i < count; ++i) {
            heading += _turn(_random);
            at = {std::clamp(at.x + 3 * std::cos(heading), 0.0, static_cast<double>(kWidth)),
                  std::clamp(at.y + 3 * std::sin(heading), 0.0, static_cast<double>(kHeight))};
            stroke.points.push_back(at);
            stroke.pressures.push_back(0.5);
        }
        return stroke;
    }

    // Six kinds in turn: freehand, highlight, line, arrow, two shapes.
    StrokeRef mixed(int i) {
        switch (i % 6) {
            case 0:
                return std::make_shared<const Stroke>(freehand(Tools::draw, 40, 4, point()));
            case 1: {
                Stroke highlight = freehand(Tools::hightlight, 30, 20, point());
                highlight.color = Color(0x66FFFF00);
                return std::make_shared<const Stroke>(highlight);
            }
            case 2: {
                const Point from = point();
                return std::make_shared<const Stroke>(Stroke{
                    .tool = Tools::line,
                    .color = Color(0xFF2196F3),
                    .strokeWidth = 4,
                    .points = {from, from + Point{_span(_random), _span(_random)}},
                    .strokePattern = i % 12 == 2 ? StrokePattern::dashed : StrokePattern::solid});
            }
            case 3: {
                const Point from = point();
                return std::make_shared<const Stroke>(
                    Stroke{.tool = Tools::arrows,
                           .color = Color(0xFF4CAF50),
                           .strokeWidth = 6,
                           .points = {from, from + Point{_span(_random), _span(_random)}},
                           .twoSidedArrow = i % 12 == 3});
            }
            default: {
                const Point start = point();
                const Point end = {start.x + 120, start.y + 80};
                return std::make_shared<const Stroke>(Stroke{
                    .tool = Tools::shapes,
                    .color = Color(0xFFF44336),
                    .strokeWidth = 4,
                    .startPosition = start,
                    .endPosition = end,
                    .shapeKind = static_cast<ShapeKind>(i % 4),
                    .fillStyle = i % 3 == 0 ? ShapeFillStyle::fill : ShapeFillStyle::stroke,
                    .borderPattern = i % 5 == 0 ? BorderPattern::dashed : BorderPattern::solid});
            }
        }
    }

  private:
    std::mt19937 _random{20241214};
    std::uniform_real_distribution<double> _x{0, kWidth};
    std::uniform_real_distribution<double> _y{0, kHeight};
    std::uniform_real_distribution<double> _turn{-0.15, 0.15};
    // Lines and arrows as long as a user draws them.
    std::uniform_real_distribution<double> _span{-300, 300};
};

// One overlay at the origin with scale 1: its cache, its window's pixels and the
// regions it repaints.
class Overlay {
  public:
    Overlay() : _frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied) {
        _frame.fill(Qt::transparent);
    }

    // A frame of the given document boxes, as the window system asks for it.
    void paint(const AnnotationState& state, const QRegion& region) {
        if (region.isEmpty()) return;
        QPainter canvas(&_frame);
        canvas.setClipRegion(region);
        const AnnotationPainter painter(
            state.strokeStore.list(), state.activeStroke, state.freehandOptions, state, {0, 0},
            Rect::fromLTWH(0, 0, kWidth, kHeight), 1.0, &filed, &activeLayer);
        painter.paint(canvas, QSizeF(kWidth, kHeight), region);
    }
    void paintAll(const AnnotationState& state) { paint(state, QRegion(_frame.rect())); }

    // The store changed: the boxes of what came, went or moved.
    QRegion filedDamage(const AnnotationState& state) {
        QRegion region;
        filed.sync(state.strokeStore.list());
        for (const QRectF& box : filed.takeDamage()) region += _pixels(box);
        return region;
    }
    QRegion activeDamage(const AnnotationState& state) {
        return _pixels(active.update(state.activeStroke, state.freehandOptions));
    }

    FiledStrokeLayer filed{FiledStrokeLayer::Compositing::replace};
    ActiveStrokeLayer activeLayer;
    ActiveStrokeDamage active;

  private:
    QRect _pixels(const QRectF& box) const {
        if (box.isEmpty()) return {};
        return box.intersected(QRectF(_frame.rect())).toAlignedRect().adjusted(-1, -1, 1, 1);
    }

    QImage _frame;
};

// The editing state with `count` filed mixed strokes, shown whole on an overlay.
struct Scene {
    explicit Scene(int count) {
        for (int i = 0; i < count; ++i) state.strokeStore.addStroke(maker.mixed(i));
        overlay.paintAll(state);
    }

    AnnotationState state;
    StrokeMaker maker;
    Overlay overlay;
};

// A frame while a freehand stroke grows by one point, at the stroke's length,
// with the solid pen (0) or the dashed pen (1). Counts the pixels repainted.
void BM_FrameWhileDrawing(benchmark::State& bench) {
    Scene scene(1000);
    auto& [state, maker, overlay] = scene;
    Stroke path = maker.freehand(Tools::draw, static_cast<int>(bench.range(0)) + 400, 6,
                                 {kWidth / 2.0, kHeight / 2.0});
    if (bench.range(1) == 1) path.strokePattern = StrokePattern::dashed;
    auto active = std::make_shared<Stroke>(path);
    active->points.resize(bench.range(0));
    active->pressures.resize(bench.range(0));
    state.activeStroke = active;
    overlay.paint(state, overlay.activeDamage(state));
    std::size_t next = active->points.size();
    double pixels = 0;
    for (auto _ : bench) {
        state.addPointToActiveStroke(path.points[next], 0.5);
        next = std::min(next + 1, path.points.size() - 1);
        const QRegion damage = overlay.activeDamage(state);
        pixels += damage.boundingRect().width() * damage.boundingRect().height();
        overlay.paint(state, damage);
    }
    bench.counters["repainted_px"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
}

// One step of the move tool dragging a filed stroke.
void BM_MoveStep(benchmark::State& bench) {
    Scene scene(static_cast<int>(bench.range(0)));
    auto& [state, maker, overlay] = scene;
    const int id = static_cast<int>(bench.range(0)) / 2;
    double step = 3;
    for (auto _ : bench) {
        state.strokeStore.moveStroke(id, {step, step / 2});
        step = -step;
        overlay.paint(state, overlay.filedDamage(state));
    }
}

// One eraser hit on a stroke filed just before (at 10,000 strokes the hit also
// takes the dozens of others within its reach; "removed" counts them all). The
// scene comes back, untimed, before each hit, so every hit meets all of it.
void BM_EraserHit(benchmark::State& bench) {
    Scene scene(static_cast<int>(bench.range(0)));
    auto& [state, maker, overlay] = scene;
    const AnnotationSnapshot whole = state.captureSnapshot();
    std::size_t removed = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        state.restoreSnapshot(whole);
        const StrokeRef target =
            std::make_shared<const Stroke>(maker.freehand(Tools::draw, 40, 4, maker.point()));
        state.strokeStore.addStroke(target);
        overlay.paint(state, overlay.filedDamage(state));
        const std::size_t before = state.strokeStore.size();
        bench.ResumeTiming();
        state.strokeStore.removeWithinRadius(target->points[20]);
        overlay.paint(state, overlay.filedDamage(state));
        removed += before - state.strokeStore.size();
    }
    bench.counters["removed"] =
        benchmark::Counter(static_cast<double>(removed), benchmark::Counter::kAvgIterations);
}

// The steps of an eraser drag, 8 pixels apart across the display, each with its
// frame, as the overlay takes them; the strokes come back, untimed, after each
// drag of 100 steps. The first step of a drag meets the whole scene, the next
// ones what the earlier steps left.
void BM_EraserDragStep(benchmark::State& bench) {
    Scene scene(static_cast<int>(bench.range(0)));
    auto& [state, maker, overlay] = scene;
    const AnnotationSnapshot whole = state.captureSnapshot();
    constexpr int kStepsPerDrag = 100;
    Point at = maker.point();
    int step = 0;
    std::size_t removed = 0;
    for (auto _ : bench) {
        const std::size_t before = state.strokeStore.size();
        state.strokeStore.removeWithinRadius({std::fmod(at.x + 8.0 * step, kWidth), at.y});
        overlay.paint(state, overlay.filedDamage(state));
        removed += before - state.strokeStore.size();
        if (++step == kStepsPerDrag) {
            bench.PauseTiming();
            state.restoreSnapshot(whole);
            overlay.paint(state, overlay.filedDamage(state));
            at = maker.point();
            step = 0;
            bench.ResumeTiming();
        }
    }
    bench.counters["removed"] =
        benchmark::Counter(static_cast<double>(removed), benchmark::Counter::kAvgIterations);
}

// Undo of an erase: the stroke comes back below the newer ones.
void BM_Undo(benchmark::State& bench) {
    Scene scene(static_cast<int>(bench.range(0)));
    auto& [state, maker, overlay] = scene;
    const int middle = static_cast<int>(bench.range(0)) / 2;
    for (auto _ : bench) {
        bench.PauseTiming();
        const AnnotationSnapshot before = state.captureSnapshot();
        state.strokeStore.removeStroke(middle);
        state.commitSnapshotChange(before);
        overlay.paint(state, overlay.filedDamage(state));
        bench.ResumeTiming();
        state.undo();
        overlay.paint(state, overlay.filedDamage(state));
    }
}

// Filing the stroke just drawn as one undo step, and its frame.
void BM_FileStroke(benchmark::State& bench) {
    Scene scene(static_cast<int>(bench.range(0)));
    auto& [state, maker, overlay] = scene;
    for (auto _ : bench) {
        bench.PauseTiming();
        state.activeStroke =
            std::make_shared<Stroke>(maker.freehand(Tools::draw, 200, 4, maker.point()));
        overlay.paint(state, overlay.activeDamage(state));
        bench.ResumeTiming();
        const AnnotationSnapshot before = state.captureSnapshot();
        state.strokeStore.addStroke(Stroke(*state.activeStroke));
        state.commitSnapshotChange(before);
        state.activeStroke.reset();
        overlay.paint(state, overlay.filedDamage(state) + overlay.activeDamage(state));
    }
}

BENCHMARK(BM_FrameWhileDrawing)
    ->ArgNames({"points", "dashed"})
    ->ArgsProduct({{500, 2000, 5000, 10000}, {0, 1}})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraserHit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraserDragStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
