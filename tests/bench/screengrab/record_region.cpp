// One recording of a screen region for the recording benchmark, by the capture
// library or, for comparison, by ffmpeg's own x11grab with the same encoder
// settings, or by the application as its user makes one:
//   record_region quorvel|x11grab X Y WIDTH HEIGHT SECONDS OUTPUT.mp4
//   record_region app X Y WIDTH HEIGHT SECONDS
// The application's recording is made with XTest while its choice of a region is
// offered: the region dragged out, then after SECONDS the recording key pressed
// again; it writes the file where it keeps its recordings.
// While the recording starts, a small window at the region's corner counts the
// time since the start was asked for (for the application: since the mouse button
// that ends the drag went up) in grey levels (8 a step, a step every 10 ms), so
// that the video's first frame tells how late it begins.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "screengrab.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int kClockSize = 64;
constexpr int kClockSteps = 32;
constexpr auto kClockStep = 10ms;

// A window whose grey level counts the steps since it was started.
class StartClock {
  public:
    StartClock(int x, int y) : _display(XOpenDisplay(nullptr)) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        _window = XCreateWindow(_display, DefaultRootWindow(_display), x, y, kClockSize, kClockSize,
                                0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        // The pointer goes through it to the windows underneath, so that a drag
        // can begin on it.
        const XserverRegion nothing = XFixesCreateRegion(_display, nullptr, 0);
        XFixesSetWindowShapeRegion(_display, _window, ShapeInput, 0, 0, nothing);
        XFixesDestroyRegion(_display, nothing);
        XMapRaised(_display, _window);
        XSync(_display, False);
        std::this_thread::sleep_for(500ms);  // the compositing manager shows it
    }
    ~StartClock() {
        if (_ticker.joinable()) _ticker.join();
        XDestroyWindow(_display, _window);
        XCloseDisplay(_display);
    }

    void start() {
        _ticker = std::thread([this] {
            const auto begin = std::chrono::steady_clock::now();
            for (int step = 0; step < kClockSteps; ++step) {
                const unsigned long grey = 8u * static_cast<unsigned long>(step);
                XSetWindowBackground(_display, _window, grey << 16 | grey << 8 | grey);
                XClearWindow(_display, _window);
                XFlush(_display);
                std::this_thread::sleep_until(begin + (step + 1) * kClockStep);
            }
            XSetWindowBackground(_display, _window, 0xffffff);
            XClearWindow(_display, _window);
            XFlush(_display);
        });
    }

  private:
    Display* _display;
    Window _window = None;
    std::thread _ticker;
};

int recordWithLibrary(int x, int y, int width, int height, int seconds, const char* output,
                      StartClock& clock) {
    if (capture_init() != 0) {
        std::fprintf(stderr, "capture_init: %s\n", capture_get_error());
        return 1;
    }
    clock.start();
    if (capture_start_recording(x, y, width, height, output, nullptr, 0) != 1) {
        std::fprintf(stderr, "start: %s\n", capture_get_error());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (capture_stop_recording() != 1) {
        std::fprintf(stderr, "stop: %s\n", capture_get_error());
        return 1;
    }
    return 0;
}

int recordWithX11grab(int x, int y, int width, int height, int seconds, const char* output,
                      StartClock& clock) {
    const char* display = std::getenv("DISPLAY");
    std::vector<std::string> arguments{
        "ffmpeg",
        "-hide_banner",
        "-loglevel",
        "error",
        "-nostats",
        "-nostdin",
        "-f",
        "x11grab",
        "-framerate",
        "30",
        "-video_size",
        std::to_string(width) + "x" + std::to_string(height),
        "-i",
        std::string(display ? display : "") + "+" + std::to_string(x) + "," + std::to_string(y),
        "-c:v",
        "libx264",
        "-preset",
        "ultrafast",
        "-pix_fmt",
        "yuv420p",
        "-f",
        "mp4",
        "-y",
        output};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    clock.start();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    kill(pid, SIGINT);  // ffmpeg finishes the file, and says it was interrupted
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? 0 : 1;
}

// The user's hand, from another connection: the pointer and the keyboard by XTest.
class Hand {
  public:
    Hand() : _display(XOpenDisplay(nullptr)) {}
    ~Hand() { XCloseDisplay(_display); }

    void moveTo(int x, int y) {
        XTestFakeMotionEvent(_display, -1, x, y, 0);
        XSync(_display, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(_display, 1, down ? True : False, 0);
        XFlush(_display);
    }
    // A drag in ten steps of 20 ms, as a quick hand makes it; ends with the
    // button still down.
    void dragWithoutRelease(int fromX, int fromY, int toX, int toY) {
        moveTo(fromX, fromY);
        button(true);
        for (int step = 1; step <= 10; ++step) {
            std::this_thread::sleep_for(20ms);
            moveTo(fromX + (toX - fromX) * step / 10, fromY + (toY - fromY) * step / 10);
        }
    }
    void pressChord(const std::vector<KeySym>& keys) {
        for (const KeySym key : keys) fakeKey(key, true);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) fakeKey(*key, false);
        XSync(_display, False);
    }

  private:
    void fakeKey(KeySym key, bool down) {
        XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, key), down ? True : False, 0);
    }

    Display* _display;
};

int recordWithApplication(int x, int y, int width, int height, int seconds, StartClock& clock) {
    Hand hand;
    hand.dragWithoutRelease(x, y, x + width, y + height);
    hand.button(false);
    clock.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    hand.pressChord({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_3});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string recorder = argc > 1 ? argv[1] : "";
    if (argc != (recorder == "app" ? 7 : 8)) {
        std::fprintf(stderr,
                     "usage: record_region quorvel|x11grab X Y WIDTH HEIGHT SECONDS OUT\n"
                     "       record_region app X Y WIDTH HEIGHT SECONDS\n");
        return 2;
    }
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    const int width = std::atoi(argv[4]);
    const int height = std::atoi(argv[5]);
    const int seconds = std::atoi(argv[6]);
    StartClock clock(x, y);
    if (recorder == "app") return recordWithApplication(x, y, width, height, seconds, clock);
    return recorder == "quorvel" ? recordWithLibrary(x, y, width, height, seconds, argv[7], clock)
                                 : recordWithX11grab(x, y, width, height, seconds, argv[7], clock);
}
