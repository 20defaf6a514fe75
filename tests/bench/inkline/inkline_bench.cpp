#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "utils/inkline/incremental_stroke.h"
#include "utils/inkline/inkline.h"

namespace quorvel {
namespace {

// A hand-drawn looking stroke: a wavy line sampled about every 2 pixels, with
// the pressure rising and falling along it.
std::vector<PointVector> wavyStroke(int count) {
    std::vector<PointVector> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i * 0.05;
        points.push_back(
            {i * 2.0, 40.0 * std::sin(t) + 5.0 * std::sin(7.0 * t), 0.5 + 0.4 * std::sin(0.3 * t)});
    }
    return points;
}

// A jittery stroke with many sharp turns, the outline's slowest case.
std::vector<PointVector> zigzagStroke(int count) {
    std::vector<PointVector> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) points.push_back({i * 3.0, (i % 2 == 0) ? 0.0 : 40.0, 0.5});
    return points;
}

StrokeOptions penOptions() {
    StrokeOptions options;
    options.size = 4.0;
    options.start.easing = easeInOut;
    options.end.easing = easeOutCubic;
    return options;
}

void runGetStroke(benchmark::State& state, const std::vector<PointVector>& points) {
    const StrokeOptions options = penOptions();
    for (auto _ : state) {
        auto outline = getStroke(points, options);
        benchmark::DoNotOptimize(outline.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

void BM_GetStrokeWavy(benchmark::State& state) {
    runGetStroke(state, wavyStroke(static_cast<int>(state.range(0))));
}

void BM_GetStrokeZigzag(benchmark::State& state) {
    runGetStroke(state, zigzagStroke(static_cast<int>(state.range(0))));
}

// One frame while drawing: a point added to a stroke of the given length and
// its outline worked out, as the stroke being drawn does it.
void BM_IncrementalStrokeFrame(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    constexpr int kFrames = 1000;
    const std::vector<PointVector> points = wavyStroke(length + kFrames);
    IncrementalStroke stroke;
    stroke.reset(penOptions());
    for (int i = 0; i < length; ++i) stroke.append(points[static_cast<std::size_t>(i)]);
    benchmark::DoNotOptimize(stroke.outline().size());
    std::size_t next = static_cast<std::size_t>(length);
    for (auto _ : state) {
        stroke.append(points[next]);
        next = std::min(next + 1, points.size() - 1);
        benchmark::DoNotOptimize(stroke.outline().size());
    }
}

BENCHMARK(BM_GetStrokeWavy)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GetStrokeZigzag)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_IncrementalStrokeFrame)->Arg(500)->Arg(2000)->Arg(10000)->Iterations(1000);

}  // namespace
}  // namespace quorvel
