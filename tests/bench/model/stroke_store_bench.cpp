#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "models/annotation.h"
#include "services/annotation_state.h"

namespace quorvel {
namespace {

// A document of mixed strokes spread over two 1920 × 1080 displays: freehand
// strokes of 20 to 200 points, highlights, lines, arrows and shapes.
std::vector<Stroke> mixedStrokes(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, 3840);
    std::uniform_real_distribution<double> y(0, 1080);
    std::uniform_real_distribution<double> step(-6, 6);
    std::uniform_real_distribution<double> span(-300, 300);
    std::uniform_int_distribution<int> length(20, 200);
    std::vector<Stroke> strokes;
    strokes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const Point start{x(random), y(random)};
        const Point end = start + Point{span(random), span(random)};
        Stroke stroke{.tool = Tools::draw, .color = Color(0xFFF44336), .strokeWidth = 4};
        switch (i % 5) {
            case 0:
            case 1: {
                stroke.tool = i % 5 == 0 ? Tools::draw : Tools::hightlight;
                Point point = start;
                for (int n = length(random); n > 0; --n) {
                    stroke.points.push_back(point);
                    stroke.pressures.push_back(0.5);
                    point = point + Point{step(random), step(random)};
                }
                break;
            }
            case 2:
            case 3:
                stroke.tool = i % 5 == 2 ? Tools::line : Tools::arrows;
                stroke.points = {start, end};
                stroke.pressures = {0.5};
                stroke.twoSidedArrow = i % 10 == 3;
                break;
            default:
                stroke.tool = Tools::shapes;
                stroke.startPosition = start;
                stroke.endPosition = end;
                stroke.shapeKind = ShapeKind::circle;
        }
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

void fill(StrokeStore& store, int count) {
    for (Stroke& stroke : mixedStrokes(count)) store.addStroke(std::move(stroke));
}

// Pointer positions across the whole desktop, the same for every run.
std::vector<Point> pointerPath() {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(0, 3840);
    std::uniform_real_distribution<double> y(0, 1080);
    std::vector<Point> path(1024);
    for (Point& point : path) point = {x(random), y(random)};
    return path;
}

// Eraser drags as the overlay makes them: steps 8 pixels apart across the
// desktop. Each iteration is one step; after every drag the store is restored,
// untimed, as an undo would, so that every drag meets the full store.
void BM_RemoveWithinRadius(benchmark::State& state) {
    StrokeStore store;
    fill(store, static_cast<int>(state.range(0)));
    const StrokeStoreSnapshot full = store.snapshot();
    const std::vector<Point> starts = pointerPath();
    constexpr int stepsPerDrag = 100;
    std::size_t drag = 0;
    int step = 0;
    std::size_t removed = 0;
    for (auto _ : state) {
        const Point point = starts[drag % starts.size()] + Point{8.0 * step, 0};
        const auto start = std::chrono::steady_clock::now();
        store.removeWithinRadius(point);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (++step == stepsPerDrag) {
            removed += full.strokes().size() - store.size();
            store.restore(full);
            step = 0;
            ++drag;
        }
    }
    state.counters["removedPerStep"] = static_cast<double>(removed) /
                                       static_cast<double>(std::max<std::size_t>(drag, 1)) /
                                       stepsPerDrag;
}
BENCHMARK(BM_RemoveWithinRadius)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_FindStrokeAt(benchmark::State& state) {
    StrokeStore store;
    fill(store, static_cast<int>(state.range(0)));
    const std::vector<Point> path = pointerPath();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.findStrokeAt(path[next++ % path.size()]));
    }
}
BENCHMARK(BM_FindStrokeAt)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Filing one more stroke as the overlay does, on a store of 10,000 strokes:
// snapshot, file, commit (which re-files every stroke).
void BM_CommitSnapshotChange(benchmark::State& state) {
    AnnotationState annotations;
    fill(annotations.strokeStore, static_cast<int>(state.range(0)));
    const Stroke extra = mixedStrokes(1).front();
    for (auto _ : state) {
        const AnnotationSnapshot before = annotations.captureSnapshot();
        annotations.strokeStore.addStroke(extra);
        annotations.commitSnapshotChange(before);
    }
}
BENCHMARK(BM_CommitSnapshotChange)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
