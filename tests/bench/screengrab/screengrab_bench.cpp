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

// The rig of the benchmarks: the noisy desktop, and over it two translucent
// overlays and a toolbar.
class OverlaidDesktop {
  public:
    OverlaidDesktop() {
        if (!_rig.hasTwoDisplays()) return;
        setenv("DISPLAY", _rig.display().c_str(), 1);
        _initialised = capture_init() == 0;
        _scene = std::make_unique<XWindowScene>();
        showNoise(*_scene, 2944, 1080);
        _excluded = {static_cast<int64_t>(_scene->translucent(0, 0, 1920, 1080, 0x20100000)),
                     static_cast<int64_t>(_scene->translucent(1920, 0, 1024, 768, 0x20100000)),
                     static_cast<int64_t>(_scene->solid(800, 20, 420, 56, 0x202020))};
    }
    ~OverlaidDesktop() {
        _scene.reset();
        if (_initialised) capture_dispose();
    }
    OverlaidDesktop(const OverlaidDesktop&) = delete;
    OverlaidDesktop& operator=(const OverlaidDesktop&) = delete;

    // Why the benchmark cannot run, or null.
    const char* problem() const {
        if (!_rig.hasTwoDisplays()) return "the rig could not start Xorg with the dummy driver";
        return _initialised ? nullptr : "capture_init failed";
    }
    ExcludeList excluded() { return {_excluded.data(), static_cast<int32_t>(_excluded.size())}; }

  private:
    PrivateXServer _rig;
    bool _initialised = false;
    std::unique_ptr<XWindowScene> _scene;
    std::vector<int64_t> _excluded;
};

void BM_CaptureScreenWithoutOverlays(benchmark::State& state) {
    OverlaidDesktop desktop;
    if (const char* problem = desktop.problem()) {
        state.SkipWithError(problem);
        return;
    }
    const ExcludeList exclude = desktop.excluded();
    for (auto _ : state) {
        const CaptureFrame* frame = capture_frame_ex(&exclude, 0);
        if (!frame) {
            state.SkipWithError(capture_get_error());
            break;
        }
        benchmark::DoNotOptimize(frame->data[0]);
    }
}
BENCHMARK(BM_CaptureScreenWithoutOverlays)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison: what the usual screenshot tools do, the root window's pixels
// (overlays included) read through the connection.
void BM_ReadRootPixels(benchmark::State& state) {
    OverlaidDesktop desktop;
    if (const char* problem = desktop.problem()) {
        state.SkipWithError(problem);
        return;
    }
    for (auto _ : state) {
        Display* display = XOpenDisplay(nullptr);
        XImage* image =
            XGetImage(display, DefaultRootWindow(display), 0, 0, 2944, 1080, AllPlanes, ZPixmap);
        benchmark::DoNotOptimize(image->data[0]);
        XDestroyImage(image);
        XCloseDisplay(display);
    }
}
BENCHMARK(BM_ReadRootPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
