// The user's side of the live-drawing benchmark (tests/bench/side_by_side.sh),
// on the display of $DISPLAY, through XTest:
//   ink_driver strokes COUNT AVOID_X AVOID_Y AVOID_W AVOID_H
//       writes COUNT short strokes of seven moves each over the first display, as
//       handwriting makes them, without waiting between events; the rectangle is
//       left free (the toolbar). The same strokes on every run.
//   ink_driver drag MOVES SHIFT PID probe|plain
//       drags MOVES moves along a loop over the upper half of the first display,
//       SHIFT pixels lower, 4 ms apart (a 250 Hz mouse); prints "<median> <worst>
//       <probes> <busy>": with `probe`, the time in ms from a move until the
//       screen shows ink (the pen's red) within three pixels of the pointer, for
//       every eighth move whose surroundings showed little ink before it, the
//       button released once the last of them showed ("-" with `plain`, which
//       reads nothing from the screen and so costs the X server nothing more),
//       and the CPU time in ms that process PID took from 0.1 s to 0.6 s after
//       the release.
//   ink_driver compositor-stop WINDOW X Y
//       shows a window of one colour under the program's windows over the first
//       display, prints "ready" once the screen shows it at X,Y, waits until the
//       compositing manager stops, then prints the time in ms until WINDOW is
//       shaped and the screen at X,Y shows that colour again.
//   ink_driver grab FILE   /   ink_driver differ FILE FILE
//       writes the screen's pixels to FILE / prints how many pixels differ.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

unsigned long pixelAt(Display* display, int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

// The pen's red of both programs: much red, little green and blue.
bool isInk(unsigned long pixel) {
    const unsigned red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return red > 180 && green < 110 && blue < 110;
}

void move(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
}

int strokes(Display* display, int count, XRectangle avoid) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> across(40, 1880), down(40, 1040), step(-7, 7);
    const int margin = 40;
    for (int stroke = 0; stroke < count;) {
        int x = across(random), y = down(random);
        if (x > avoid.x - margin && x < avoid.x + avoid.width + margin && y > avoid.y - margin &&
            y < avoid.y + avoid.height + margin) {
            continue;
        }
        move(display, x, y);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        for (int moves = 0; moves < 7; ++moves) {
            x += step(random) + 3;
            y += step(random);
            move(display, x, y);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        // Handed to the server in batches, never waited for.
        if (++stroke % 50 == 0) XFlush(display);
    }
    XSync(display, False);
    return 0;
}

// User plus system CPU time of a process, in ms.
double cpuMs(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text{std::istreambuf_iterator<char>(stat), {}};
    // The fields after the command's name, which ends with the last parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index >= 14) ticks += std::stod(field);
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Where a move's own ink shows: the pixels within three of the pointer that
// show no ink before the move. A pen that smooths its path (as Quorvel's does)
// ends the stroke being drawn short of the pointer, by about three quarters of a
// step, so a thin stroke inks the pointer's own pixel only with a later move's
// frame, if at all: waiting for that pixel times a later frame, up to a whole
// frame more than the user waits to see the stroke follow the pointer. The frame
// that shows the move brings new ink near the pointer, smoothed or not. Only a
// pointer whose own pixel and most of whose surroundings show no ink is probed:
// where a stroke crosses older ink, the pixels left may lie beside its path.
class InkNearPointer {
  public:
    InkNearPointer(Display* display, int x, int y)
        : _box{static_cast<short>(x - kReach), static_cast<short>(y - kReach), 2 * kReach + 1,
               2 * kReach + 1} {
        const std::vector<bool> before = _inked(display);
        std::size_t disc = 0;
        for (int dy = -kReach; dy <= kReach; ++dy) {
            for (int dx = -kReach; dx <= kReach; ++dx) {
                const std::size_t index = (dy + kReach) * _box.width + (dx + kReach);
                if (dx * dx + dy * dy > kReach * kReach) continue;
                ++disc;
                if (!before[index]) _watched.push_back(index);
            }
        }
        const std::size_t pointer = kReach * _box.width + kReach;
        if (before[pointer] || 3 * _watched.size() < 2 * disc) _watched.clear();
    }

    // Whether the move's ink can be told from the ink already there.
    bool watches() const { return !_watched.empty(); }

    bool shown(Display* display) const {
        const std::vector<bool> now = _inked(display);
        return std::any_of(_watched.begin(), _watched.end(),
                           [&](std::size_t index) { return now[index]; });
    }

  private:
    static constexpr int kReach = 3;

    // Every pixel of the box, row by row: whether it shows ink, in one request.
    std::vector<bool> _inked(Display* display) const {
        std::vector<bool> ink(std::size_t{_box.width} * _box.height, false);
        XImage* image = XGetImage(display, DefaultRootWindow(display), _box.x, _box.y, _box.width,
                                  _box.height, AllPlanes, ZPixmap);
        if (image == nullptr) return ink;
        for (int y = 0; y < _box.height; ++y) {
            for (int x = 0; x < _box.width; ++x) {
                ink[std::size_t(y) * _box.width + x] = isInk(XGetPixel(image, x, y));
            }
        }
        XDestroyImage(image);
        return ink;
    }

    XRectangle _box;
    std::vector<std::size_t> _watched;
};

int drag(Display* display, int moves, int shift, const std::string& pid, bool probing) {
    struct Probe {
        InkNearPointer ink;
        Clock::time_point sent;
    };
    std::deque<Probe> pending;
    std::vector<double> latencies;
    auto pointAt = [moves, shift](int i) {
        const double t = 2 * M_PI * i / moves;
        return std::pair{static_cast<int>(960 + 600 * std::sin(2 * t)),
                         static_cast<int>(260 + shift + 180 * std::sin(3 * t))};
    };
    // Waits for the inked probes until `until`; drops those older than 500 ms.
    auto poll = [&](Clock::time_point until) {
        do {
            for (auto probe = pending.begin(); probe != pending.end();) {
                const double waited =
                    std::chrono::duration<double, std::milli>(Clock::now() - probe->sent).count();
                if (probe->ink.shown(display) || waited > 500) {
                    latencies.push_back(waited);
                    probe = pending.erase(probe);
                } else {
                    ++probe;
                }
            }
            if (pending.empty()) {
                std::this_thread::sleep_until(until);
            } else {
                std::this_thread::sleep_for(200us);
            }
        } while (Clock::now() < until);
    };
    auto [startX, startY] = pointAt(0);
    move(display, startX, startY);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    const Clock::time_point start = Clock::now();
    for (int i = 1; i <= moves; ++i) {
        const auto [x, y] = pointAt(i);
        // At most one probe in eight moves, so that probing does not slow the drag.
        std::optional<InkNearPointer> ink;
        if (probing && i % 8 == 0) ink.emplace(display, x, y);
        move(display, x, y);
        XFlush(display);
        if (ink && ink->watches()) pending.push_back(Probe{std::move(*ink), Clock::now()});
        poll(start + i * 4ms);
    }
    // The release files the stroke, which repaints all of it: a probe whose ink
    // came with that frame would time the filing, not the motion.
    while (!pending.empty()) poll(Clock::now() + 1ms);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    const Clock::time_point released = Clock::now();
    poll(released + 100ms);
    const double busyFrom = cpuMs(pid);
    poll(released + 600ms);
    const double busy = cpuMs(pid) - busyFrom;
    if (latencies.empty()) {
        std::printf("- - 0 %.0f\n", busy);
        return 0;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%.1f %.1f %zu %.0f\n", latencies[latencies.size() / 2], latencies.back(),
                latencies.size(), busy);
    return 0;
}

bool compositorRuns(Display* display, Atom selection) {
    return XGetSelectionOwner(display, selection) != None;
}

int compositorStop(Display* display, Window window, int x, int y) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) return 1;
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), selection,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    constexpr unsigned long kColour = 0x3050A0;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kColour;
    const Window below =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1920, 1080, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XMapWindow(display, below);
    XSync(display, False);
    const Clock::time_point mapped = Clock::now();
    while ((pixelAt(display, x, y) & 0xFFFFFF) != kColour) {
        if (msSince(mapped) > 10000) {
            std::printf("the window below never showed\n");
            return 1;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (compositorRuns(display, selection)) {
        XEvent event;
        XNextEvent(display, &event);
    }
    const Clock::time_point stopped = Clock::now();
    while (msSince(stopped) < 10000) {
        int shaped = 0, clipShaped = 0, bx, by, cx, cy;
        unsigned bw, bh, cw, ch;
        XShapeQueryExtents(display, window, &shaped, &bx, &by, &bw, &bh, &clipShaped, &cx, &cy, &cw,
                           &ch);
        if (shaped && (pixelAt(display, x, y) & 0xFFFFFF) == kColour) {
            std::printf("%.1f\n", msSince(stopped));
            return 0;
        }
    }
    std::printf("never\n");
    return 0;
}

int grab(Display* display, const char* file) {
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    std::ofstream out(file, std::ios::binary);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
            out.write(reinterpret_cast<const char*>(&pixel), 4);
        }
    }
    XDestroyImage(image);
    return 0;
}

int differ(const char* first, const char* second) {
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    const std::vector<char> left{std::istreambuf_iterator<char>(a), {}};
    const std::vector<char> right{std::istreambuf_iterator<char>(b), {}};
    if (left.size() != right.size()) return 1;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < left.size(); i += 4) {
        differing += !std::equal(left.begin() + i, left.begin() + i + 4, right.begin() + i);
    }
    std::printf("%zu\n", differing);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "differ" && argc == 4) return differ(argv[2], argv[3]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "ink_driver: no X display\n");
        return 1;
    }
    if (command == "strokes" && argc == 7) {
        return strokes(display, std::atoi(argv[2]),
                       XRectangle{static_cast<short>(std::atoi(argv[3])),
                                  static_cast<short>(std::atoi(argv[4])),
                                  static_cast<unsigned short>(std::atoi(argv[5])),
                                  static_cast<unsigned short>(std::atoi(argv[6]))});
    }
    if (command == "drag" && argc == 6) {
        return drag(display, std::atoi(argv[2]), std::atoi(argv[3]), argv[4],
                    std::string(argv[5]) == "probe");
    }
    if (command == "compositor-stop" && argc == 5) {
        return compositorStop(display, std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]),
                              std::atoi(argv[4]));
    }
    if (command == "grab" && argc == 3) return grab(display, argv[2]);
    std::fprintf(stderr, "usage: see the head of ink_driver.cpp\n");
    return 2;
}
