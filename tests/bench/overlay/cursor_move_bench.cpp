// Moving the software cursor over an overlay that shows 1,000 strokes and 20
// texts, against repainting the whole overlay: a cursor move repaints only the
// places the cursor leaves and enters. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QEnterEvent>
#include <memory>
#include <string>

#include "overlay_rig.h"
#include "windows/drawing/annotation_layer.h"

namespace quorvel {
namespace {

// The overlay both benchmarks measure. It holds 1,000 dots in a grid of 10 rows of 100, 19 pixels
// apart across and 100 down, and 20 text boxes in a row at y 500. It is shown and painted before
// any timing starts.
struct DrawnOverlay {
    DrawnOverlay() {
        for (int i = 0; i < 1000; ++i) {
            rig.state.strokeStore.addStroke(
                testing::dotAt({10.0 + static_cast<double>(i % 100) * 19, 10.0 + i / 100 * 100.0}));
        }
        for (int i = 0; i < 20; ++i) {
            rig.state.texts.push_back({.text = "Text " + std::to_string(i),
                                       .position = {100.0 + i * 80, 500},
                                       .fontSize = 16,
                                       .textColor = Color(0xFFFFFFFF),
                                       .backgroundColor = Color(0xCC000000),
                                       .size = {70, 30}});
        }
        rig.state.setTool(Tools::draw);
        overlay = rig.makeOverlay(0, testing::leftDisplay());
        testing::OverlayRig::showAndPaint(*overlay);
        layer = overlay->findChild<AnnotationLayer*>();
        // Sent before timing so the overlay has already seen the pointer enter at (100, 100);
        // processEvents then handles whatever that queues.
        QEnterEvent enter(QPointF(100, 100), QPointF(100, 100), QPointF(100, 100));
        QCoreApplication::sendEvent(overlay.get(), &enter);
        QCoreApplication::processEvents();
    }

    testing::OverlayRig rig;
    std::unique_ptr<DrawingWindow> overlay;
    AnnotationLayer* layer = nullptr;
};

void cursorMove(benchmark::State& run) {
    DrawnOverlay drawn;
    int step = 0;
    for (auto _ : run) {
        // Alternates x between 300 and 700 at y 300, so each move leaves one spot and enters
        // another 400 pixels away. processEvents keeps any repaint the move schedules inside the
        // timed step.
        const QPointF at(300 + (step++ % 2) * 400, 300);
        testing::sendMouse(*drawn.layer, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(cursorMove)->Unit(benchmark::kMicrosecond);

void wholeOverlayRepaint(benchmark::State& run) {
    DrawnOverlay drawn;
    for (auto _ : run) {
        // Marks the whole layer dirty each time, the full repaint that a cursor move is compared
        // against.
        drawn.layer->update();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(wholeOverlayRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
