// Closing an overlay that shows no strokes and one that shows 1,000: leaving the
// program must not cost more for a fuller drawing. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <memory>

#include "overlay_rig.h"

namespace quorvel {
namespace {

void overlayTeardown(benchmark::State& run) {
    testing::OverlayRig rig;
    const auto strokes = run.range(0);
    for (int i = 0; i < strokes; ++i) {
        rig.state.strokeStore.addStroke(
            testing::dotAt({10.0 + static_cast<double>(i % 100) * 10, 10.0 + i / 100 * 10.0}));
    }
    for (auto _ : run) {
        run.PauseTiming();
        auto overlay = rig.makeOverlay(0, testing::leftDisplay());
        testing::OverlayRig::showAndPaint(*overlay);
        run.ResumeTiming();
        overlay.reset();
    }
}
BENCHMARK(overlayTeardown)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
