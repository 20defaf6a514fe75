// A repaint of a 1920 x 1080 overlay while a stroke is drawn: 1,000 filed mixed
// strokes and an active 500-point freehand stroke, with the layer cleared first
// as the window system does. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>

#include "widgets/annotation_painter.h"
#include "widgets/filed_stroke_layer.h"

namespace quorvel {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class Scene {
  public:
    explicit Scene(int strokeCount) {
        for (int i = 0; i < strokeCount; ++i) strokes.push_back(_stroke(i));
        active = std::make_shared<Stroke>(_freehand(Tools::draw, 500, 6));
    }

    std::vector<StrokeRef> strokes;
    std::shared_ptr<Stroke> active;

  private:
    Point _point() { return {_x(_random), _y(_random)}; }

    // A hand-drawn path: 3-pixel steps whose heading turns a little each time,
    // kept on the screen.
    Stroke _freehand(Tools tool, int count, double width) {
        Stroke stroke{.tool = tool, .color = Color(0xFFF44336), .strokeWidth = width};
        Point at = _point();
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

    StrokeRef _stroke(int i) {
        switch (i % 6) {
            case 0:
                return std::make_shared<const Stroke>(_freehand(Tools::draw, 40, 4));
            case 1: {
                Stroke highlight = _freehand(Tools::hightlight, 30, 20);
                highlight.color = Color(0x66FFFF00);
                return std::make_shared<const Stroke>(highlight);
            }
            case 2:
                return std::make_shared<const Stroke>(Stroke{
                    .tool = Tools::line,
                    .color = Color(0xFF2196F3),
                    .strokeWidth = 4,
                    .points = {_point(), _point()},
                    .strokePattern = i % 12 == 2 ? StrokePattern::dashed : StrokePattern::solid});
            case 3:
                return std::make_shared<const Stroke>(Stroke{.tool = Tools::arrows,
                                                             .color = Color(0xFF4CAF50),
                                                             .strokeWidth = 6,
                                                             .points = {_point(), _point()},
                                                             .twoSidedArrow = i % 12 == 3});
            default: {
                const Point start = _point();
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

    std::mt19937 _random{20241214};
    std::uniform_real_distribution<double> _x{0, kWidth};
    std::uniform_real_distribution<double> _y{0, kHeight};
    std::uniform_real_distribution<double> _turn{-0.15, 0.15};
};

// Repaints the whole frame, or with `dirtyOnly` only the active stroke's box, as
// a repaint of just the region that the stroke touched does. The region is
// cleared first unless the layer replaces the canvas's pixels itself.
void paintFrames(benchmark::State& bench, FiledStrokeLayer* layer, bool dirtyOnly = false,
                 bool clear = true) {
    static const Scene scene(1000);
    AnnotationState state;
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    const Rect bounds = scene.active->bounds();
    const QRect dirty =
        dirtyOnly ? QRectF(bounds.left, bounds.top, bounds.width(), bounds.height()).toAlignedRect()
                  : frame.rect();
    for (auto _ : bench) {
        QPainter canvas(&frame);
        if (clear) {
            canvas.setCompositionMode(QPainter::CompositionMode_Source);
            canvas.fillRect(dirty, Qt::transparent);
            canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        canvas.setClipRect(dirty);
        const AnnotationPainter painter(scene.strokes, scene.active, state.freehandOptions, state,
                                        {0, 0}, Rect::fromLTWH(0, 0, kWidth, kHeight), 1.0, layer);
        painter.paint(canvas, QSizeF(kWidth, kHeight));
        canvas.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_FrameWhileDrawingCached(benchmark::State& bench) {
    FiledStrokeLayer layer;
    paintFrames(bench, &layer);
}

void BM_FrameWhileDrawingCachedReplacing(benchmark::State& bench) {
    FiledStrokeLayer layer(FiledStrokeLayer::Compositing::replace);
    paintFrames(bench, &layer, false, false);
}

void BM_FrameWhileDrawingUncached(benchmark::State& bench) {
    paintFrames(bench, nullptr);
}

void BM_DirtyRegionWhileDrawingCached(benchmark::State& bench) {
    FiledStrokeLayer layer;
    paintFrames(bench, &layer, true);
}

// The clear alone, which the window system does before every repaint anyway.
void BM_LayerClearOnly(benchmark::State& bench) {
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench) {
        frame.fill(Qt::transparent);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

BENCHMARK(BM_LayerClearOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWhileDrawingCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWhileDrawingCachedReplacing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWhileDrawingUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirtyRegionWhileDrawingCached)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
