// Capturing the two-display rig as a screenshot does: a noisy full-colour desktop
// under two translucent overlays and a toolbar that are left out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "private_x_server.h"
#include "screengrab.h"
#include "x_window_scene.h"

namespace {

using quorvel::testing::PrivateXServer;
using quorvel::testing::XWindowScene;

// A window over both displays that shows random pixels.
void showNoise(XWindowScene& scene, int width, int height) {
    Display* display = scene.display();
    const Window window = scene.solid(0, 0, width, height, 0);
    const int screen = DefaultScreen(display);
    const Pixmap noise =
        XCreatePixmap(display, window, width, height, DefaultDepth(display, screen));
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
    std::mt19937 random(7);
    for (uint32_t& pixel : pixels) pixel = random();
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                     ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), width, height, 32, 0);
    XPutImage(display, noise, DefaultGC(display, screen), image, 0, 0, 0, 0, width, height);
    image->data = nullptr;
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(display, window, noise);
    XClearWindow(display, window);
    XFreePixmap(display, noise);
    XSync(display, False);
}

void BM_CaptureScreenWithoutOverlays(benchmark::State& state) {
    PrivateXServer rig;
    if (!rig.hasTwoDisplays()) {
        state.SkipWithError("the rig could not start Xorg with the dummy driver");
        return;
    }
    setenv("DISPLAY", rig.display().c_str(), 1);
    if (capture_init() != 0) {
        state.SkipWithError("capture_init failed");
        return;
    }
    {
        XWindowScene scene;
        showNoise(scene, 2944, 1080);
        std::vector<int64_t> excluded{
            static_cast<int64_t>(scene.translucent(0, 0, 1920, 1080, 0x20100000)),
            static_cast<int64_t>(scene.translucent(1920, 0, 1024, 768, 0x20100000)),
            static_cast<int64_t>(scene.solid(800, 20, 420, 56, 0x202020))};
        const ExcludeList exclude{excluded.data(), static_cast<int32_t>(excluded.size())};
        for (auto _ : state) {
            const CaptureFrame* frame = capture_frame_ex(&exclude, 0);
            if (!frame) {
                state.SkipWithError(capture_get_error());
                break;
            }
            benchmark::DoNotOptimize(frame->data[0]);
        }
    }
    capture_dispose();
}
BENCHMARK(BM_CaptureScreenWithoutOverlays)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
