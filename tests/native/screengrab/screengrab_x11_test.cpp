// The capture library on X11, against private Xorg rigs with two displays: one
// with a compositing manager (xcompmgr), one without, and a desktop as users have
// it (a reparenting window manager and a compositor that draws through the
// composite overlay window), since the excluded windows must be left out in every
// world.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include "private_x_server.h"

#include "screengrab.h"
#include "x_window_scene.h"

namespace {

using quorvel::testing::eventually;
using quorvel::testing::PrivateXServer;
using quorvel::testing::XWindowScene;
using Compositor = PrivateXServer::Compositor;
using namespace std::chrono_literals;

struct Region {
    int x, y, width, height;
};
// The rig's displays: DUMMY0 and DUMMY1 right of it.
const std::vector<Region> kDisplays{{0, 0, 1920, 1080}, {1920, 0, 1024, 768}};

// The rigs live for the whole run; starting an Xorg server takes a second.
PrivateXServer& rig(Compositor compositor, int depth = 24) {
    static std::map<std::pair<Compositor, int>, std::unique_ptr<PrivateXServer>> rigs;
    auto& server = rigs[{compositor, depth}];
    if (!server) server = std::make_unique<PrivateXServer>(compositor, depth);
    return *server;
}

std::string rigName(Compositor compositor) {
    switch (compositor) {
        case Compositor::running:
            return "WithCompositor";
        case Compositor::absent:
            return "WithoutCompositor";
        case Compositor::desktop:
            return "Desktop";
        case Compositor::unsupported:
            return "WithoutComposite";
    }
    return "";
}

// 0xRRGGBB of a frame pixel, with its alpha apart.
struct Pixel {
    unsigned long rgb;
    uint8_t alpha;
};
Pixel pixelAt(const CaptureFrame& frame, int x, int y) {
    const uint8_t* p = frame.data + static_cast<std::ptrdiff_t>(y) * frame.stride + 4 * x;
    return {static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[1]) << 8 | p[0],
            p[3]};
}

bool allOpaque(const CaptureFrame& frame) {
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (pixelAt(frame, x, y).alpha != 0xff) return false;
        }
    }
    return true;
}

// The pixels of the displays as 0xRRGGBB, in display order; a frame's copy so
// that a later capture on this thread does not overwrite it.
std::vector<unsigned long> displayPixels(const CaptureFrame& frame) {
    std::vector<unsigned long> pixels;
    for (const Region& display : kDisplays) {
        for (int y = display.y; y < display.y + display.height; ++y) {
            for (int x = display.x; x < display.x + display.width; ++x) {
                pixels.push_back(pixelAt(frame, x, y).rgb);
            }
        }
    }
    return pixels;
}

// What the user sees on the displays: the root window's pixels.
std::vector<unsigned long> screenPixels(Display* display) {
    std::vector<unsigned long> pixels;
    for (const Region& r : kDisplays) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, r.width, r.height,
                                  AllPlanes, ZPixmap);
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
        }
        XDestroyImage(image);
    }
    return pixels;
}

std::size_t differingPixels(const std::vector<unsigned long>& a,
                            const std::vector<unsigned long>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
}

// `whole` names `part` a window shown as its part: left out and listed with it.
void nameAsPart(Display* display, Window whole, Window part) {
    const unsigned long parts[] = {part};
    XChangeProperty(display, whole, XInternAtom(display, "_SCREENGRAB_LEFT_OUT_WITH", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(parts),
                    1);
    XSync(display, False);
}

std::string lastError() {
    const char* text = capture_get_error();
    return text ? text : "";
}

class ScreengrabX11Test : public ::testing::TestWithParam<Compositor> {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set: no X server here";
        PrivateXServer& server = rig(GetParam());
        if (!server.hasTwoDisplays()) {
            GTEST_SKIP() << "the rig could not start Xorg with the dummy driver: "
                         << server.startOutput();
        }
        setenv("DISPLAY", server.display().c_str(), 1);
        ASSERT_EQ(capture_init(), 0) << lastError();
        _scene = std::make_unique<XWindowScene>();
        ASSERT_NE(_scene->display(), nullptr);
    }
    void TearDown() override {
        if (!_scene) return;
        _scene.reset();
        capture_dispose();
    }

    // Waits until the screen shows `rgb` at a point (a compositing manager draws
    // a little later than the windows change).
    bool screenShows(int x, int y, unsigned long rgb) {
        return eventually([&] { return _scene->screenPixel(x, y) == rgb; });
    }

    // What the user sees once it shows each of the points: the windows' colours
    // (a compositing manager draws a change as a whole).
    std::vector<unsigned long> screenShowing(
        const std::vector<std::tuple<int, int, unsigned long>>& points) {
        for (const auto& [x, y, rgb] : points) {
            EXPECT_TRUE(screenShows(x, y, rgb)) << "at " << x << "," << y;
        }
        return screenPixels(_scene->display());
    }

    XWindowScene& scene() { return *_scene; }

  private:
    std::unique_ptr<XWindowScene> _scene;
};

class CompositedX11Test : public ScreengrabX11Test {};

TEST_P(ScreengrabX11Test, FullFrameCoversBothDisplaysOpaque) {
    const ExcludeList none{};
    const CaptureFrame* frame = capture_frame_ex(&none, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    ASSERT_NE(frame->data, nullptr);
    EXPECT_EQ(frame->width, 2944);
    EXPECT_EQ(frame->height, 1080);
    EXPECT_GE(frame->stride, 4 * frame->width);
    EXPECT_TRUE(allOpaque(*frame));
}

TEST_P(ScreengrabX11Test, WindowCaptureReadsItsColourExactly) {
    // Half on each display, partly covered by another window.
    const Window window = scene().solid(1800, 200, 240, 150, 0x2a7fd3);
    scene().solid(1850, 250, 50, 50, 0xffffff);
    const CaptureFrame* frame = capture_window(static_cast<int64_t>(window));
    ASSERT_NE(frame, nullptr) << lastError();
    ASSERT_EQ(frame->width, 240);
    ASSERT_EQ(frame->height, 150);
    EXPECT_GE(frame->stride, 4 * frame->width);
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            const Pixel pixel = pixelAt(*frame, x, y);
            ASSERT_EQ(pixel.rgb, 0x2a7fd3u) << "at " << x << "," << y;
            ASSERT_EQ(pixel.alpha, 0xff) << "at " << x << "," << y;
        }
    }
}

// The excluded windows (an opaque one and a translucent one of a 32-bit visual,
// like the toolbar and the overlays, and a window the translucent one names as its
// part) leave exactly what the screen showed before they appeared: the window
// behind them, the desktop, a window above them.
TEST_P(ScreengrabX11Test, ExcludedWindowsLeaveWhatLiesBehind) {
    scene().solid(100, 100, 900, 500, 0x3366cc);
    scene().solid(1700, 300, 500, 300, 0x22aa44);  // across both displays
    const Window part = scene().solid(150, 650, 300, 200, 0x7711aa);
    const Window above = scene().solid(1500, 520, 300, 200, 0xcc8800);
    const Window opaque = scene().solid(600, 400, 1000, 400, 0xee1122);
    const Window translucent = scene().translucent(1400, 150, 900, 700, 0x80402000);
    ASSERT_NE(translucent, None) << "the server has no 32-bit visual";
    // Shown before the raise: picom now and then paints a window it meets late over
    // the one raised meanwhile, for a frame or two after showing the raise.
    ASSERT_TRUE(eventually([&] { return scene().screenPixel(2100, 400) != 0x22aa44; }));
    nameAsPart(scene().display(), translucent, part);
    scene().raise(above);
    ASSERT_TRUE(screenShows(700, 450, 0xee1122));
    ASSERT_TRUE(screenShows(200, 700, 0x7711aa));
    ASSERT_TRUE(screenShows(1600, 600, 0xcc8800));

    // Put in, they are there; left out, they are gone.
    const ExcludeList none{};
    const CaptureFrame* frame = capture_frame_ex(&none, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(pixelAt(*frame, 700, 450).rgb, 0xee1122u);
    EXPECT_NE(pixelAt(*frame, 1450, 200).rgb, 0x3366ccu);
    EXPECT_EQ(pixelAt(*frame, 1600, 600).rgb, 0xcc8800u);

    int64_t handles[] = {static_cast<int64_t>(opaque), static_cast<int64_t>(translucent)};
    const ExcludeList exclude{handles, 2};
    frame = capture_frame_ex(&exclude, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_TRUE(allOpaque(*frame));
    const std::vector<unsigned long> captured = displayPixels(*frame);
    // The screen once they are gone: the window behind them, the desktop, the window
    // above them.
    scene().destroy(opaque);
    scene().destroy(translucent);
    scene().destroy(part);
    screenShowing({{200, 200, 0x3366cc}, {2100, 400, 0x22aa44}, {1600, 600, 0xcc8800}});
    ASSERT_TRUE(eventually([&] { return scene().screenPixel(200, 700) != 0x7711aa; }));
    ASSERT_TRUE(eventually([&] { return scene().screenPixel(700, 450) != 0xee1122; }));
    EXPECT_EQ(differingPixels(captured, screenPixels(scene().display())), 0u);
}

// With a compositing manager the screen itself blends a translucent window; the
// capture blends it the same way.
TEST_P(CompositedX11Test, TranslucentWindowIsBlendedAsOnScreen) {
    scene().solid(200, 200, 400, 300, 0x3366cc);
    scene().translucent(300, 300, 400, 300, 0x80402000);
    // 0x3366cc at half under the premultiplied 0x402000.
    ASSERT_TRUE(screenShows(350, 350, 0x595366));
    const ExcludeList none{};
    const CaptureFrame* frame = capture_frame_ex(&none, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(pixelAt(*frame, 350, 350).rgb, 0x595366u);
    // Over the bare desktop likewise.
    EXPECT_EQ(pixelAt(*frame, 650, 550).rgb, pixelAt(*frame, 100, 100).rgb / 2 + 0x402000);
}

// A wallpaper as desktops set it (the root's background and the property that
// tells compositing managers about it) shows under the excluded windows, tiled
// from the screen's corner.
// A shaped window covers only its shape; elsewhere the window behind shows.
TEST_P(ScreengrabX11Test, ShapedWindowShowsOnlyWithinItsShape) {
    // The window behind comes later: the shaped window's own pixels outside its
    // shape are what lay there before.
    scene().solid(250, 250, 200, 100, 0xdd4411, {{0, 0, 100, 100}, {150, 25, 50, 50}});
    const Window behind = scene().solid(200, 200, 400, 300, 0x3366cc);
    XLowerWindow(scene().display(), behind);
    const std::vector<unsigned long> shown =
        screenShowing({{375, 260, 0x3366cc}, {260, 260, 0xdd4411}, {425, 300, 0xdd4411}});

    const ExcludeList none{};
    const CaptureFrame* frame = capture_frame_ex(&none, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(pixelAt(*frame, 260, 260).rgb, 0xdd4411u);
    EXPECT_EQ(pixelAt(*frame, 375, 260).rgb, 0x3366ccu);
    EXPECT_EQ(pixelAt(*frame, 425, 300).rgb, 0xdd4411u);
    EXPECT_EQ(differingPixels(displayPixels(*frame), shown), 0u);
}

// A wallpaper as desktops set it: the root's background, and the property that
// tells compositing managers about it. Gone with the object.
class Wallpaper {
  public:
    // Left half `left`, right half `right`, 64 pixels wide.
    Wallpaper(Display* display, unsigned long left, unsigned long right)
        : _display(display), _property(XInternAtom(display, "_XROOTPMAP_ID", False)) {
        const Window root = DefaultRootWindow(display);
        _pixmap =
            XCreatePixmap(display, root, 64, 64, DefaultDepth(display, DefaultScreen(display)));
        const GC gc = XCreateGC(display, _pixmap, 0, nullptr);
        XSetForeground(display, gc, right);
        XFillRectangle(display, _pixmap, gc, 0, 0, 64, 64);
        XSetForeground(display, gc, left);
        XFillRectangle(display, _pixmap, gc, 0, 0, 32, 64);
        XFreeGC(display, gc);
        XChangeProperty(display, root, _property, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&_pixmap), 1);
        XSetWindowBackgroundPixmap(display, root, _pixmap);
        XClearWindow(display, root);
        XSync(display, False);
    }
    ~Wallpaper() {
        const Window root = DefaultRootWindow(_display);
        XDeleteProperty(_display, root, _property);
        XSetWindowBackground(_display, root, BlackPixel(_display, DefaultScreen(_display)));
        XClearWindow(_display, root);
        XFreePixmap(_display, _pixmap);
        XSync(_display, False);
    }
    Wallpaper(const Wallpaper&) = delete;
    Wallpaper& operator=(const Wallpaper&) = delete;

  private:
    Display* _display;
    Atom _property;
    Pixmap _pixmap;
};

// The wallpaper shows under the excluded windows, tiled from the screen's corner.
TEST_P(ScreengrabX11Test, WallpaperShowsUnderExcludedWindows) {
    const Wallpaper wallpaper(scene().display(), 0x336699, 0x996633);
    // A compositing manager repaints the desktop when a window uncovers it.
    scene().destroy(scene().solid(0, 0, 2944, 1080, 0));
    // 1080 is 56 into a tile, 2000 is 16 into one.
    const std::vector<unsigned long> before =
        screenShowing({{1080, 500, 0x996633}, {10, 10, 0x336699}, {2000, 700, 0x336699}});
    const Window overlay = scene().translucent(0, 0, 1920, 1080, 0x40000000);
    ASSERT_TRUE(eventually([&] { return scene().screenPixel(1080, 500) != 0x996633; }));

    int64_t handles[] = {static_cast<int64_t>(overlay)};
    const ExcludeList exclude{handles, 1};
    const CaptureFrame* frame = capture_frame_ex(&exclude, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(differingPixels(displayPixels(*frame), before), 0u);
}

// The window list of a desktop without a window manager (the windows of these
// tests are not managed, so a manager's list would not hold them).
class UnmanagedX11Test : public ScreengrabX11Test {};

TEST_P(UnmanagedX11Test, WindowListIsFrontToBackWithTitleAndClass) {
    const Window a = scene().solid(10, 10, 100, 80, 0x111111);
    const Window b = scene().solid(2000, 20, 120, 90, 0x222222);
    const Window c = scene().solid(30, 40, 140, 60, 0x333333);
    // Shown as a part of a: no window of its own.
    nameAsPart(scene().display(), a, scene().solid(50, 50, 60, 60, 0x444444));
    scene().setTitleAndClass(b, "Büro – Notizen", "notes", "Notizblock");

    auto frontWindows = [] {
        std::vector<int64_t> order;
        const WindowList* list = capture_enum_windows();
        if (!list) return order;
        for (int32_t i = 0; i < list->count; ++i) order.push_back(list->windows[i].hwnd);
        return order;
    };
    auto ids = [](std::initializer_list<Window> windows) {
        return std::vector<int64_t>(windows.begin(), windows.end());
    };
    std::vector<int64_t> order = frontWindows();
    ASSERT_GE(order.size(), 3u) << lastError();
    EXPECT_EQ(std::vector<int64_t>(order.begin(), order.begin() + 3), ids({c, b, a}));

    scene().raise(a);
    order = frontWindows();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<int64_t>(order.begin(), order.begin() + 3), ids({a, c, b}));

    const WindowList* list = capture_enum_windows();
    const WindowInfo& second = list->windows[2];
    EXPECT_EQ(second.hwnd, static_cast<int64_t>(b));
    EXPECT_EQ(std::string(second.title), "Büro – Notizen");
    EXPECT_EQ(std::string(second.className), "Notizblock");
    EXPECT_EQ((std::vector<int>{second.left, second.top, second.right, second.bottom}),
              (std::vector<int>{2000, 20, 2120, 110}));

    const WindowInfo* info = capture_get_window_info(static_cast<int64_t>(b));
    ASSERT_NE(info, nullptr) << lastError();
    EXPECT_EQ(std::string(info->title), "Büro – Notizen");
    EXPECT_EQ(info->right, 2120);
}

// A window manager's own stacking list, where there is one, gives the order.
TEST_P(UnmanagedX11Test, WindowListFollowsTheManagersStackingList) {
    const Window a = scene().solid(10, 10, 100, 80, 0x111111);
    const Window b = scene().solid(20, 20, 100, 80, 0x222222);
    const Window c = scene().solid(30, 30, 100, 80, 0x333333);
    Display* display = scene().display();
    const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    const unsigned long bottomToTop[] = {c, a, b};
    XChangeProperty(display, DefaultRootWindow(display), stacking, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bottomToTop), 3);
    XSync(display, False);
    const WindowList* list = capture_enum_windows();
    XDeleteProperty(display, DefaultRootWindow(display), stacking);
    XSync(display, False);
    ASSERT_NE(list, nullptr) << lastError();
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(list->windows[0].hwnd, static_cast<int64_t>(b));
    EXPECT_EQ(list->windows[1].hwnd, static_cast<int64_t>(a));
    EXPECT_EQ(list->windows[2].hwnd, static_cast<int64_t>(c));
}

// A window that is gone is a failure of the call with its own text, on the
// calling thread only, and the host's X error handler is neither replaced nor
// called.
TEST_P(ScreengrabX11Test, VanishedWindowFailsOnlyThatCall) {
    static int hostErrors = 0;
    const XErrorHandler hostHandler = [](Display*, XErrorEvent*) {
        ++hostErrors;
        return 0;
    };
    const XErrorHandler previous = XSetErrorHandler(hostHandler);
    const Window window = scene().solid(50, 50, 60, 60, 0x445566);
    scene().destroy(window);

    EXPECT_EQ(capture_window(static_cast<int64_t>(window)), nullptr);
    const std::string error = lastError();
    EXPECT_NE(error.find("There is no window"), std::string::npos) << error;
    EXPECT_EQ(capture_get_window_info(static_cast<int64_t>(window)), nullptr);
    std::string otherThreadError = "unset";
    std::thread([&] {
        const char* text = capture_get_error();
        otherThreadError = text ? text : "";
    }).join();
    EXPECT_EQ(otherThreadError, "");

    EXPECT_EQ(XSetErrorHandler(previous), hostHandler);
    EXPECT_EQ(hostErrors, 0);
}

// A window that closes while the screen is composed (a tooltip, a menu) is left
// out of that capture; the capture succeeds, also while four clients open and
// close windows all the time.
TEST_P(ScreengrabX11Test, CapturesSucceedWhileWindowsComeAndGo) {
    std::atomic<bool> done{false};
    // Each client keeps a few windows open and closes the oldest as it opens one.
    auto churn = [&](int client) {
        constexpr std::size_t kOpen = 16;
        Display* display = XOpenDisplay(nullptr);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0xffcc00;
        std::deque<Window> open;
        for (int i = 0; !done; ++i) {
            const Window window =
                XCreateWindow(display, DefaultRootWindow(display), 10 * (i % 100),
                              200 + 100 * client, 80, 60, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
            XMapWindow(display, window);
            open.push_back(window);
            if (open.size() > kOpen) {
                XDestroyWindow(display, open.front());
                open.pop_front();
            }
            XSync(display, False);
        }
        XCloseDisplay(display);
    };
    std::vector<std::thread> clients;
    for (int client = 0; client < 4; ++client) clients.emplace_back(churn, client);
    int failures = 0;
    std::string error;
    const ExcludeList none{};
    for (int i = 0; i < 150; ++i) {
        if (capture_frame_ex(&none, 0)) continue;
        ++failures;
        error = lastError();
    }
    done = true;
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(failures, 0) << error;
}

// A window that draws its own shadow (client-side decorations) is captured
// without it: the margins it declares are left out.
TEST_P(ScreengrabX11Test, WindowCaptureLeavesOutAClientDrawnShadow) {
    Display* display = scene().display();
    const Window window = scene().solid(300, 300, 220, 160, 0x000000);
    const Window contents = XCreateSimpleWindow(display, window, 10, 5, 200, 140, 0, 0, 0x2a7fd3);
    XMapWindow(display, contents);
    const long extents[] = {10, 10, 5, 15};  // left, right, top, bottom
    XChangeProperty(display, window, XInternAtom(display, "_GTK_FRAME_EXTENTS", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(display, False);
    ASSERT_TRUE(screenShows(400, 370, 0x2a7fd3));
    const CaptureFrame* frame = capture_window(static_cast<int64_t>(window));
    ASSERT_NE(frame, nullptr) << lastError();
    ASSERT_EQ(frame->width, 200);
    ASSERT_EQ(frame->height, 140);
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            ASSERT_EQ(pixelAt(*frame, x, y).rgb, 0x2a7fd3u) << "at " << x << "," << y;
        }
    }
}

// A 32-bit window filled with the premultiplied 0xAARRGGBB `outside`, and `inside`
// within `area` (window coordinates): a frame with invisible borders, an overlay
// with a stroke on it. Its background, so the server keeps it painted.
Window paintedArgbWindow(Display* display, Window parent, const Region& place,
                         unsigned long outside, const Region& area, unsigned long inside) {
    XVisualInfo visual{};
    if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &visual)) return None;
    const Pixmap background =
        XCreatePixmap(display, DefaultRootWindow(display), place.width, place.height, 32);
    const GC gc = XCreateGC(display, background, 0, nullptr);
    XSetForeground(display, gc, outside);
    XFillRectangle(display, background, gc, 0, 0, place.width, place.height);
    XSetForeground(display, gc, inside);
    XFillRectangle(display, background, gc, area.x, area.y, area.width, area.height);
    XFreeGC(display, gc);
    XSetWindowAttributes attributes{};
    attributes.colormap =
        XCreateColormap(display, DefaultRootWindow(display), visual.visual, AllocNone);
    attributes.background_pixmap = background;
    attributes.border_pixel = 0;
    attributes.override_redirect = True;
    const Window window = XCreateWindow(
        display, parent, place.x, place.y, place.width, place.height, 0, 32, InputOutput,
        visual.visual, CWColormap | CWBackPixmap | CWBorderPixel | CWOverrideRedirect, &attributes);
    XFreePixmap(display, background);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

// A window manager's frame as the compositing desktops draw one: a 32-bit
// top-level at `place` whose outer `invisible` pixels are wholly transparent
// (borders to resize by), 0x505050 within them, around a client (WM_STATE) of
// 0x2a7fd3 at `client` (frame coordinates) that the manager declares the frame's
// visible extents on. With `clientShape`, the client is only that (client
// coordinates). Destroyed with the scene's connection.
constexpr unsigned long kFrameColour = 0x505050;
constexpr unsigned long kClientColour = 0x2a7fd3;
Window framedClient(Display* display, const Region& place, int invisible, const Region& client,
                    std::vector<XRectangle> clientShape = {}) {
    const Window frame = paintedArgbWindow(
        display, DefaultRootWindow(display), place, 0,
        {invisible, invisible, place.width - 2 * invisible, place.height - 2 * invisible},
        0xff000000 | kFrameColour);
    const Window inner =
        paintedArgbWindow(display, frame, client, 0xff000000 | kClientColour, {0, 0, 0, 0}, 0);
    const long state[] = {NormalState, None};
    XChangeProperty(display, inner, XInternAtom(display, "WM_STATE", False),
                    XInternAtom(display, "WM_STATE", False), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    const long extents[] = {client.x - invisible, place.width - invisible - client.x - client.width,
                            client.y - invisible,
                            place.height - invisible - client.y - client.height};
    XChangeProperty(display, inner, XInternAtom(display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    if (!clientShape.empty()) {
        XShapeCombineRectangles(display, inner, ShapeBounding, 0, 0, clientShape.data(),
                                static_cast<int>(clientShape.size()), ShapeSet, Unsorted);
    }
    XSync(display, False);
    return inner;
}

// A window capture of a framed window is the frame as seen: its invisible
// borders left out, no band of black or of what lies behind.
TEST_P(ScreengrabX11Test, WindowCaptureOfAFrameWithInvisibleBordersIsTheVisibleFrame) {
    scene().solid(300, 250, 600, 400, 0x22aa44);
    const Window client =
        framedClient(scene().display(), {400, 300, 260, 200}, 10, {14, 40, 232, 146});
    ASSERT_NE(client, None) << "the server has no 32-bit visual";
    ASSERT_TRUE(screenShows(500, 400, kClientColour));
    const CaptureFrame* frame = capture_window(static_cast<int64_t>(client));
    ASSERT_NE(frame, nullptr) << lastError();
    ASSERT_EQ(frame->width, 240);
    ASSERT_EQ(frame->height, 180);
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            const bool inClient = x >= 4 && x < 236 && y >= 30 && y < 176;
            ASSERT_EQ(pixelAt(*frame, x, y).rgb, inClient ? kClientColour : kFrameColour)
                << "at " << x << "," << y;
        }
    }
    const WindowInfo* info = capture_get_window_info(static_cast<int64_t>(client));
    ASSERT_NE(info, nullptr) << lastError();
    EXPECT_EQ((std::vector<int>{info->left, info->top, info->right, info->bottom}),
              (std::vector<int>{410, 310, 650, 490}));
}

// Where the client's shape leaves its frame open, what the screen shows there: the
// frame's own pixels or what lies behind, as whoever shows the screen paints it.
TEST_P(ScreengrabX11Test, WindowCaptureOfAFrameAroundAShapedClientIsAsTheScreenShowsIt) {
    scene().solid(300, 250, 600, 400, 0x22aa44);
    const Window client = framedClient(scene().display(), {400, 300, 240, 180}, 0,
                                       {0, 30, 240, 150}, {{0, 0, 120, 150}});
    ASSERT_NE(client, None) << "the server has no 32-bit visual";
    ASSERT_TRUE(screenShows(450, 400, kClientColour));
    const CaptureFrame* frame = capture_window(static_cast<int64_t>(client));
    ASSERT_NE(frame, nullptr) << lastError();
    ASSERT_EQ(frame->width, 240);
    ASSERT_EQ(frame->height, 180);
    EXPECT_EQ(pixelAt(*frame, 120, 10).rgb, kFrameColour);
    EXPECT_EQ(pixelAt(*frame, 60, 100).rgb, kClientColour);
    EXPECT_EQ(pixelAt(*frame, 180, 100).rgb, scene().screenPixel(400 + 180, 300 + 100));
}

// The root's background colour, without a wallpaper property; black again when
// gone.
class RootColour {
  public:
    RootColour(Display* display, unsigned long rgb) : _display(display) { set(rgb); }
    ~RootColour() { set(BlackPixel(_display, DefaultScreen(_display))); }
    RootColour(const RootColour&) = delete;
    RootColour& operator=(const RootColour&) = delete;

  private:
    void set(unsigned long rgb) {
        XSetWindowBackground(_display, DefaultRootWindow(_display), rgb);
        XClearWindow(_display, DefaultRootWindow(_display));
        XSync(_display, False);
    }
    Display* _display;
};

// The desktop where no window stands is painted by whoever shows the screen (the
// server from the root's background, a compositing manager as it likes); under
// an excluded overlay's transparent parts and its stroke it is what the screen
// showed before the overlay came.
TEST_P(ScreengrabX11Test, TheBareDesktopShowsUnderAnExcludedOverlayAsTheScreenShowedIt) {
    Display* display = scene().display();
    const Window root = DefaultRootWindow(display);
    const RootColour colour(display, 0x336699);
    // A compositing manager repaints the desktop when a window uncovers it.
    scene().destroy(scene().solid(0, 0, 2944, 1080, 0xffffff));
    scene().solid(1200, 200, 300, 300, 0x3366cc);
    ASSERT_TRUE(eventually([&] { return scene().screenPixel(100, 100) != 0xffffff; }));
    const std::vector<unsigned long> before = screenShowing({{1300, 300, 0x3366cc}});

    // A stroke over the bare desktop and over the window; transparent elsewhere.
    const Window overlay =
        paintedArgbWindow(display, root, {0, 0, 1920, 1080}, 0, {400, 250, 1000, 100}, 0xffcc2200);
    ASSERT_NE(overlay, None) << "the server has no 32-bit visual";
    ASSERT_TRUE(screenShows(1300, 300, 0xcc2200));
    int64_t handles[] = {static_cast<int64_t>(overlay)};
    const ExcludeList exclude{handles, 1};
    const CaptureFrame* frame = capture_frame_ex(&exclude, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(differingPixels(displayPixels(*frame), before), 0u)
        << std::hex << "the desktop " << before[1080 * 1920 / 2] << ", captured "
        << pixelAt(*frame, 500, 300).rgb;
}

// A pattern set on the root alone (as `xsetroot -mod` sets one): no property
// publishes it.
class RootPattern {
  public:
    RootPattern(Display* display, unsigned long left, unsigned long right)
        : _display(display),
          _tile(XCreatePixmap(display, DefaultRootWindow(display), 16, 16,
                              DefaultDepth(display, DefaultScreen(display)))) {
        const GC gc = XCreateGC(display, _tile, 0, nullptr);
        XSetForeground(display, gc, left);
        XFillRectangle(display, _tile, gc, 0, 0, 8, 16);
        XSetForeground(display, gc, right);
        XFillRectangle(display, _tile, gc, 8, 0, 8, 16);
        XFreeGC(display, gc);
        XSetWindowBackgroundPixmap(display, DefaultRootWindow(display), _tile);
        XClearWindow(display, DefaultRootWindow(display));
        XSync(display, False);
    }
    ~RootPattern() {
        XSetWindowBackground(_display, DefaultRootWindow(_display),
                             BlackPixel(_display, DefaultScreen(_display)));
        XClearWindow(_display, DefaultRootWindow(_display));
        XFreePixmap(_display, _tile);
        XSync(_display, False);
    }
    RootPattern(const RootPattern&) = delete;
    RootPattern& operator=(const RootPattern&) = delete;

  private:
    Display* _display;
    Pixmap _tile;
};

// Without a compositing manager the server paints the root's own background where
// no window is; under an excluded window it is that background, however it was set.
TEST_P(ScreengrabX11Test, RootPatternWithoutPropertyShowsUnderExcludedWindows) {
    if (GetParam() != Compositor::absent) {
        GTEST_SKIP() << "a compositing manager paints the desktop as it likes";
    }
    const RootPattern pattern(scene().display(), 0x336699, 0x996633);
    const std::vector<unsigned long> before =
        screenShowing({{3, 3, 0x336699}, {1915, 1075, 0x996633}, {2000, 700, 0x336699}});
    const Window cover = scene().solid(0, 0, 2944, 1080, 0xee1122);
    ASSERT_TRUE(screenShows(700, 450, 0xee1122));
    int64_t handles[] = {static_cast<int64_t>(cover)};
    const ExcludeList exclude{handles, 1};
    const CaptureFrame* frame = capture_frame_ex(&exclude, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(differingPixels(displayPixels(*frame), before), 0u)
        << std::hex << "captured " << pixelAt(*frame, 3, 3).rgb << " and "
        << pixelAt(*frame, 11, 3).rgb;
}

// A compositing manager of the test's own that shows one window, and that is a frame
// behind: when the window turns transparent it still presents the frame it was
// painting (the window in it), then frames of the desktop's colour until the window
// has its opacity again.
class LaggingManager {
  public:
    LaggingManager(Window window, const Region& area, unsigned long windowColour,
                   unsigned long desktopColour)
        : _display(XOpenDisplay(nullptr)),
          _window(window),
          _area(area),
          _windowColour(windowColour),
          _desktopColour(desktopColour) {
        const Window root = DefaultRootWindow(_display);
        _owner = XCreateSimpleWindow(_display, root, -1, -1, 1, 1, 0, 0, 0);
        XSetSelectionOwner(_display, XInternAtom(_display, "_NET_WM_CM_S0", False), _owner,
                           CurrentTime);
        XCompositeRedirectWindow(_display, _window, CompositeRedirectManual);
        XSelectInput(_display, _window, PropertyChangeMask);
        XGCValues values{};
        values.subwindow_mode = IncludeInferiors;
        _gc = XCreateGC(_display, root, GCSubwindowMode, &values);
        present(_windowColour);
        // It hears of every change made from here on.
        XSync(_display, False);
        _thread = std::thread([this] { run(); });
    }
    ~LaggingManager() {
        _stop = true;
        _thread.join();
        XCompositeUnredirectWindow(_display, _window, CompositeRedirectManual);
        XFreeGC(_display, _gc);
        XDestroyWindow(_display, _owner);
        XClearWindow(_display, DefaultRootWindow(_display));
        XCloseDisplay(_display);
    }
    LaggingManager(const LaggingManager&) = delete;
    LaggingManager& operator=(const LaggingManager&) = delete;

  private:
    void present(unsigned long rgb) {
        XSetForeground(_display, _gc, rgb);
        XFillRectangle(_display, DefaultRootWindow(_display), _gc, _area.x, _area.y,
                       static_cast<unsigned>(_area.width), static_cast<unsigned>(_area.height));
        XFlush(_display);
    }
    void run() {
        const Atom opacity = XInternAtom(_display, "_NET_WM_WINDOW_OPACITY", False);
        bool transparent = false;
        while (!_stop) {
            while (XPending(_display) > 0) {
                XEvent event;
                XNextEvent(_display, &event);
                if (event.type != PropertyNotify || event.xproperty.atom != opacity) continue;
                transparent = event.xproperty.state == PropertyNewValue;
                // The frame in flight: the window as it showed.
                present(_windowColour);
            }
            pollfd descriptor{ConnectionNumber(_display), POLLIN, 0};
            // The manager's frame rate: the next frame of what it knows now.
            if (poll(&descriptor, 1, 20) == 0 && transparent) present(_desktopColour);
        }
    }

    Display* _display;
    Window _window;
    Window _owner = None;
    GC _gc = nullptr;
    Region _area;
    unsigned long _windowColour;
    unsigned long _desktopColour;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// The frame a compositing manager was painting when the excluded windows turned
// transparent still shows them; the capture is of a frame painted after, with what
// lies below them. Told by an opaque window's own colour, and by what the screen
// showed of a translucent one.
TEST_P(ScreengrabX11Test, FrameInFlightWhenWindowsAreLeftOutIsNotTaken) {
    if (GetParam() != Compositor::absent) GTEST_SKIP() << "the rig's own manager paints";
    constexpr unsigned long kDesktop = 0x336699;
    const struct {
        const char* window;
        bool translucent;
        unsigned long colour;  // 0xRRGGBB, or premultiplied 0xAARRGGBB when translucent
        unsigned long shown;   // as the manager shows it over the desktop
    } cases[] = {
        {"opaque", false, 0xee1122, 0xee1122},
        {"translucent", true, 0x80400000, 0x59324c},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const Region area{300, 200, 400, 300};
        const Window window =
            c.translucent ? scene().translucent(area.x, area.y, area.width, area.height, c.colour)
                          : scene().solid(area.x, area.y, area.width, area.height, c.colour);
        ASSERT_NE(window, None) << "the server has no 32-bit visual";
        {
            const LaggingManager manager(window, area, c.shown, kDesktop);
            ASSERT_TRUE(screenShows(area.x + 10, area.y + 10, c.shown));
            int64_t handles[] = {static_cast<int64_t>(window)};
            const ExcludeList exclude{handles, 1};
            const CaptureFrame* frame = capture_frame_ex(&exclude, 0);
            ASSERT_NE(frame, nullptr) << lastError();
            std::size_t desktop = 0;
            for (int y = area.y; y < area.y + area.height; ++y) {
                for (int x = area.x; x < area.x + area.width; ++x) {
                    desktop += pixelAt(*frame, x, y).rgb == kDesktop;
                }
            }
            EXPECT_EQ(desktop, static_cast<std::size_t>(area.width) * area.height)
                << std::hex << "captured " << pixelAt(*frame, area.x, area.y).rgb;
        }
        scene().destroy(window);
    }
}

// A capture on a worker overlaps window-list calls on another thread.
TEST_P(UnmanagedX11Test, WorkerCapturesWhileAnotherThreadListsWindows) {
    const Window excluded = scene().translucent(100, 100, 600, 400, 0x80000080);
    scene().solid(300, 300, 200, 200, 0x123456);
    int captured = 0;
    std::string workerError;
    std::thread worker([&] {
        ASSERT_EQ(capture_init(), 0);
        int64_t handles[] = {static_cast<int64_t>(excluded)};
        const ExcludeList exclude{handles, 1};
        for (int i = 0; i < 15; ++i) {
            const CaptureFrame* frame = capture_frame_ex(&exclude, 0);
            if (!frame) {
                workerError = lastError();
                break;
            }
            captured += pixelAt(*frame, 150, 150).rgb != 0x000080 &&
                        pixelAt(*frame, 400, 400).rgb == 0x123456;
        }
        capture_dispose();
    });
    int listed = 0;
    for (int i = 0; i < 100; ++i) {
        const WindowList* list = capture_enum_windows();
        listed += list && list->count >= 2 &&
                  capture_get_window_info(static_cast<int64_t>(excluded)) != nullptr;
    }
    worker.join();
    EXPECT_EQ(captured, 15) << workerError;
    EXPECT_EQ(listed, 100) << lastError();
}

// Calls nest; the last dispose ends the use.
TEST_P(ScreengrabX11Test, InitNestsAndDisposeEndsTheUse) {
    ASSERT_EQ(capture_init(), 0);
    capture_dispose();
    EXPECT_NE(capture_enum_windows(), nullptr) << lastError();
    capture_dispose();
    EXPECT_EQ(capture_enum_windows(), nullptr);
    EXPECT_NE(lastError().find("capture_init"), std::string::npos) << lastError();
    ASSERT_EQ(capture_init(), 0);  // TearDown's dispose
}

// A video's frames as ffmpeg decodes them, 0xRRGGBB pixels.
struct Video {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames;  // rgb24

    unsigned long at(std::size_t frame, int x, int y) const {
        const uint8_t* p = frames[frame].data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return static_cast<unsigned long>(p[0]) << 16 | static_cast<unsigned long>(p[1]) << 8 |
               p[2];
    }
};

Video decode(const std::string& file) {
    Video video;
    const std::string size = quorvel::testing::runCommand(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x '" +
        file + "'");
    if (std::sscanf(size.c_str(), "%dx%d", &video.width, &video.height) != 2) return video;
    FILE* pipe =
        popen(("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt rgb24 -").c_str(), "r");
    if (!pipe) return video;
    std::vector<uint8_t> frame(static_cast<std::size_t>(video.width) * video.height * 3);
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
        video.frames.push_back(frame);
    }
    pclose(pipe);
    return video;
}

// Equal within what H.264's compression changes of a flat colour.
bool near(unsigned long rgb, unsigned long expected) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>(rgb >> shift & 0xff);
        const int b = static_cast<int>(expected >> shift & 0xff);
        if (std::abs(a - b) > 24) return false;
    }
    return true;
}

// The seconds of video in the file as ffprobe reads them (0 when it cannot).
double duration(const std::string& file) {
    const std::string text = quorvel::testing::runCommand(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "' 2>/dev/null");
    return std::atof(text.c_str());
}

// The processes a process started (of all its threads).
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;) children.push_back(child);
    }
    return children;
}

// The bytes a process has read so far: a recorder's frames come through its pipe.
std::size_t bytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        std::size_t value = 0;
        io >> value;
        if (key == "rchar:") return value;
    }
    return 0;
}

// Waits until the recorder that `owner` runs has read `frames` more frames of
// `width` x `height` (32 bits a pixel) than it had when asked: frames the file
// keeps.
bool recorderRead(pid_t owner, int frames, int width, int height) {
    const std::vector<pid_t> recorders = childrenOf(owner);
    if (recorders.size() != 1) return false;
    const std::size_t wanted =
        bytesRead(recorders.front()) + static_cast<std::size_t>(frames) * width * height * 4;
    return eventually([&] { return bytesRead(recorders.front()) >= wanted; }, 30s);
}

// Gone, or ended and waiting to be collected.
bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t state = line.rfind(')');
    return state == std::string::npos || line.substr(state + 2, 1) == "Z";
}

// record_until_ended on the given display, its standard output and error in a file.
class RecordingProgram {
  public:
    RecordingProgram(const std::string& display, const std::string& file, const std::string& log)
        : _log(log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const std::string variable = "DISPLAY=" + display;
        std::vector<std::string> environment{variable, "PATH=" + std::string(std::getenv("PATH"))};
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = RECORD_UNTIL_ENDED;
        std::string output = file;
        char* argv[] = {program.data(), output.data(), nullptr};
        posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RecordingProgram() {
        if (_pid <= 0 || _collected) return;
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    RecordingProgram(const RecordingProgram&) = delete;
    RecordingProgram& operator=(const RecordingProgram&) = delete;

    pid_t pid() const { return _pid; }
    std::string output() const {
        std::ifstream in(_log);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool recording() const { return output().find("recording\n") != std::string::npos; }
    // True once it has ended (then collected).
    bool ended() {
        if (!_collected && waitpid(_pid, nullptr, WNOHANG) == _pid) _collected = true;
        return _collected;
    }

  private:
    std::string _log;
    pid_t _pid = -1;
    bool _collected = false;
};

// Recordings through ffmpeg: even sizes, a complete MP4 after the stop.
class RecordingX11Test : public ScreengrabX11Test {
  protected:
    void SetUp() override {
        ScreengrabX11Test::SetUp();
        if (IsSkipped()) return;
        _folder = std::filesystem::temp_directory_path() /
                  ("screengrab-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(_folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(_folder);
        ScreengrabX11Test::TearDown();
    }

    std::string path(const std::string& name) const { return (_folder / name).string(); }

    // "codec,width,height" of the file's video as ffprobe reads it.
    static std::string probe(const std::string& file) {
        return quorvel::testing::runCommand(
            "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
            "-of csv=p=0 '" +
            file + "'");
    }

  private:
    std::filesystem::path _folder;
};

TEST_P(RecordingX11Test, RegionRecordingIsACompleteMp4OfEvenSize) {
    scene().solid(100, 100, 400, 300, 0x3366cc);
    // Odd sizes are rounded down to even ones; the path is UTF-8.
    const std::string file = path("aufnahme ä.mp4");
    ASSERT_EQ(capture_start_recording(100, 100, 321, 241, file.c_str(), nullptr, 0), 1)
        << lastError();
    ASSERT_TRUE(recorderRead(getpid(), 10, 320, 240));
    ASSERT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_EQ(probe(file), "h264,320,240\n");
}

TEST_P(RecordingX11Test, WindowRecordingTakesTheWindowsRectangle) {
    const Window window = scene().solid(1900, 300, 301, 199, 0x3366cc);
    const std::string file = path("window.mp4");
    ASSERT_EQ(capture_start_recording_window(static_cast<int64_t>(window), file.c_str()), 1)
        << lastError();
    // Another user of the library comes and goes while it records.
    ASSERT_EQ(capture_init(), 0);
    capture_dispose();
    ASSERT_TRUE(recorderRead(getpid(), 10, 300, 198));
    ASSERT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_EQ(probe(file), "h264,300,198\n");
}

TEST_P(RecordingX11Test, RecordingFailuresAreReported) {
    EXPECT_EQ(capture_stop_recording(), 0);
    EXPECT_EQ(lastError(), "No recording is running");

    EXPECT_EQ(capture_start_recording(0, 0, 1, 300, path("empty.mp4").c_str(), nullptr, 0), 0);
    EXPECT_EQ(lastError(), "The region to record is empty");

    EXPECT_EQ(capture_start_recording(2900, 0, 640, 480, path("outside.mp4").c_str(), nullptr, 0),
              0);
    EXPECT_EQ(lastError(), "The region 640x480 at 2900,0 is not within the screen of 2944x1080");
    // Position and size that would wrap around in 32 bits.
    EXPECT_EQ(capture_start_recording(2147483600, 0, 64, 64, path("wrap.mp4").c_str(), nullptr, 0),
              0);
    EXPECT_EQ(lastError(),
              "The region 64x64 at 2147483600,0 is not within the screen of 2944x1080");

    // ffmpeg's own refusal comes back with its words.
    EXPECT_EQ(capture_start_recording(0, 0, 64, 64, "/nonexistent/folder/x.mp4", nullptr, 0), 0);
    EXPECT_EQ(lastError(),
              "ffmpeg exited with code 1: file:/nonexistent/folder/x.mp4: No such file or "
              "directory");

    const std::string file = path("first.mp4");
    ASSERT_EQ(capture_start_recording(0, 0, 64, 64, file.c_str(), nullptr, 0), 1) << lastError();
    EXPECT_EQ(capture_start_recording(0, 0, 64, 64, path("second.mp4").c_str(), nullptr, 0), 0);
    EXPECT_EQ(lastError(), "A recording is already running");
    EXPECT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_FALSE(std::filesystem::exists(path("second.mp4")));
}

// An ffmpeg that fails is reported by the line of its log that names the cause,
// not by its closing summary: its logs as FFmpeg 5 writes them (a full disk at the
// file's start and while it records, an encoder's refusal) and as later releases
// do (every line tagged, "Conversion failed!" last).
TEST_P(RecordingX11Test, FailingRecorderIsReportedByTheLineThatNamesTheCause) {
    const struct {
        const char* log;
        const char* cause;
    } table[] = {
        {"Could not write header for output file #0 (incorrect codec parameters ?): No space "
         "left on device\nError initializing output stream 0:0 -- \n",
         "Could not write header for output file #0 (incorrect codec parameters ?): No space "
         "left on device"},
        {"av_interleaved_write_frame(): No space left on device\n    Last message repeated 8 "
         "times\nError writing trailer of file:/r/x.mp4: No space left on device\nError closing "
         "file file:/r/x.mp4: No space left on device\n",
         "Error closing file file:/r/x.mp4: No space left on device"},
        {"[libx264 @ 0x557d3ebb7340] width not divisible by 2 (321x241)\nError initializing "
         "output stream 0:0 -- Error while opening encoder for output stream #0:0 - maybe "
         "incorrect parameters such as bit_rate, rate, width or height\n",
         "[libx264 @ 0x557d3ebb7340] width not divisible by 2 (321x241)"},
        {"[out#0/mp4 @ 0x5581] Error muxing a packet\n[out#0/mp4 @ 0x5581] Task finished with "
         "error code: -28 (No space left on device)\n[out#0/mp4 @ 0x5581] Terminating thread "
         "with return code -28 (No space left on device)\n[out#0/mp4 @ 0x5581] Error writing "
         "trailer: No space left on device\r\nConversion failed!\n",
         "[out#0/mp4 @ 0x5581] Error writing trailer: No space left on device"},
        {"Conversion failed!\n", "Conversion failed!"},
    };
    const std::filesystem::path fakes = path("fake-ffmpeg");
    std::filesystem::create_directories(fakes);
    const std::string pathBefore = std::getenv("PATH");
    setenv("PATH", fakes.c_str(), 1);
    for (const auto& row : table) {
        SCOPED_TRACE(row.cause);
        {
            std::ofstream script(fakes / "ffmpeg");
            script << "#!/bin/sh\nprintf '%s' '" << row.log << "' >&2\nexit 1\n";
        }
        std::filesystem::permissions(fakes / "ffmpeg", std::filesystem::perms::owner_all);
        EXPECT_EQ(capture_start_recording(0, 0, 64, 64, path("failed.mp4").c_str(), nullptr, 0), 0);
        EXPECT_EQ(lastError(), std::string("ffmpeg exited with code 1: ") + row.cause);
    }
    setenv("PATH", pathBefore.c_str(), 1);
}

// A region recording shows what a screenshot shows: the drawing (a translucent
// window of this program) in every frame, the listed toolbar in none.
TEST_P(RecordingX11Test, RegionRecordingShowsTheDrawingWithoutTheToolbar) {
    scene().solid(100, 100, 320, 240, 0x3366cc);
    scene().translucent(150, 150, 60, 60, 0xffee1122);  // a stroke of the overlay
    const Window toolbar = scene().solid(250, 250, 120, 40, 0xff00ff);
    ASSERT_TRUE(screenShows(310, 270, 0xff00ff));
    const std::string file = path("region.mp4");
    int32_t excluded[] = {static_cast<int32_t>(toolbar)};
    ASSERT_EQ(capture_start_recording(100, 100, 320, 240, file.c_str(), excluded, 1), 1)
        << lastError();
    ASSERT_TRUE(recorderRead(getpid(), 30, 320, 240));
    ASSERT_EQ(capture_stop_recording(), 1) << lastError();
    const Video video = decode(file);
    ASSERT_GE(video.frames.size(), 10u);
    for (std::size_t i = 0; i < video.frames.size(); ++i) {
        ASSERT_TRUE(near(video.at(i, 210, 170), 0x3366cc))
            << "frame " << i << std::hex << " shows " << video.at(i, 210, 170);
        ASSERT_TRUE(near(video.at(i, 80, 80), 0xee1122)) << "frame " << i;
    }
}

// A window recording follows its window: moved and then covered, it still shows.
TEST_P(RecordingX11Test, WindowRecordingFollowsItsWindow) {
    const Window window = scene().solid(100, 100, 200, 160, 0x22aa44);
    ASSERT_TRUE(screenShows(200, 180, 0x22aa44));
    const std::string file = path("window.mp4");
    ASSERT_EQ(capture_start_recording_window(static_cast<int64_t>(window), file.c_str()), 1)
        << lastError();
    XMoveWindow(scene().display(), window, 1200, 500);
    XSync(scene().display(), False);
    ASSERT_TRUE(screenShows(1300, 580, 0x22aa44));
    scene().solid(1250, 550, 60, 60, 0xffffff);
    ASSERT_TRUE(screenShows(1260, 560, 0xffffff));
    ASSERT_TRUE(recorderRead(getpid(), 30, 200, 160));
    ASSERT_EQ(capture_stop_recording(), 1) << lastError();
    const Video video = decode(file);
    ASSERT_GE(video.frames.size(), 2u);
    EXPECT_EQ(video.width, 200);
    for (const std::size_t frame : {std::size_t{0}, video.frames.size() - 1}) {
        for (const auto& [x, y] : {std::pair{100, 80}, std::pair{75, 75}, std::pair{20, 20}}) {
            EXPECT_TRUE(near(video.at(frame, x, y), 0x22aa44))
                << "frame " << frame << " at " << x << "," << y << std::hex << " shows "
                << video.at(frame, x, y);
        }
    }
}

// A recorder that ends by itself is noticed at once, with its own words; its
// broken file does not stay.
TEST_P(RecordingX11Test, RecorderThatDiesIsNoticedAndItsBrokenFileRemoved) {
    const std::string file = path("killed.mp4");
    ASSERT_EQ(capture_start_recording(0, 0, 64, 64, file.c_str(), nullptr, 0), 1) << lastError();
    EXPECT_EQ(capture_recording_state(), 1);
    for (const pid_t child : childrenOf(getpid())) kill(child, SIGKILL);
    ASSERT_TRUE(eventually([] { return capture_recording_state() == -1; }));
    EXPECT_EQ(lastError(), "ffmpeg ended by signal 9");
    EXPECT_EQ(capture_stop_recording(), 0);
    EXPECT_EQ(lastError(), "ffmpeg ended by signal 9");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(capture_recording_state(), 0);
}

// A recorder told to stop by someone else completes its file on the way out: the
// recording ends by itself, and what was recorded is kept.
TEST_P(RecordingX11Test, RecorderStoppedBySigtermKeepsItsCompleteFile) {
    const std::string file = path("terminated.mp4");
    ASSERT_EQ(capture_start_recording(0, 0, 64, 64, file.c_str(), nullptr, 0), 1) << lastError();
    ASSERT_TRUE(recorderRead(getpid(), 15, 64, 64));
    for (const pid_t child : childrenOf(getpid())) kill(child, SIGTERM);
    ASSERT_TRUE(eventually([] { return capture_recording_state() == -1; }));
    EXPECT_EQ(lastError().rfind("ffmpeg exited with code 255", 0), 0u) << lastError();
    EXPECT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_EQ(probe(file), "h264,64,64\n");
}

// A recorder that stops reading (stopped, as by SIGSTOP) counts as ended once it
// has read nothing for a while, already while it is stopped; let go on at the
// stop, it completes the file with what it recorded.
TEST_P(RecordingX11Test, StalledRecorderIsNoticedWhileStalledAndItsFileKept) {
    const std::string file = path("stalled.mp4");
    ASSERT_EQ(capture_start_recording(0, 0, 64, 64, file.c_str(), nullptr, 0), 1) << lastError();
    const std::vector<pid_t> recorders = childrenOf(getpid());
    ASSERT_EQ(recorders.size(), 1u);
    kill(recorders.front(), SIGSTOP);
    ASSERT_TRUE(eventually([] { return capture_recording_state() == -1; }, 120s));
    EXPECT_EQ(lastError(), "ffmpeg stopped reading the frames");
    EXPECT_FALSE(processEnded(recorders.front())) << "noticed only once it was made to end";
    EXPECT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_EQ(probe(file), "h264,64,64\n");
}

// The recorded window closes: the recording ends by itself, and what was recorded
// is kept.
TEST_P(RecordingX11Test, RecordingOfAClosedWindowKeepsWhatWasRecorded) {
    const Window window = scene().solid(100, 100, 200, 160, 0x22aa44);
    const std::string file = path("closed.mp4");
    ASSERT_EQ(capture_start_recording_window(static_cast<int64_t>(window), file.c_str()), 1)
        << lastError();
    ASSERT_TRUE(recorderRead(getpid(), 10, 200, 160));
    scene().destroy(window);
    ASSERT_TRUE(eventually([] { return capture_recording_state() == -1; }));
    EXPECT_NE(lastError().find("closed"), std::string::npos) << lastError();
    EXPECT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_EQ(probe(file), "h264,200,160\n");
}

// Eight threads capture, list windows and record at once, as the header allows.
TEST_P(RecordingX11Test, EightThreadsCaptureListAndRecordTogether) {
    const Window window = scene().solid(400, 300, 200, 100, 0x123456);
    std::mutex mutex;
    std::vector<std::string> failures;
    auto fail = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        failures.push_back(what + ": " + lastError());
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            if (capture_init() != 0) return fail("init");
            const ExcludeList none{};
            for (int i = 0; i < 12; ++i) {
                switch (t % 4) {
                    case 0:
                        if (t == 0 && i % 4 == 0) {
                            const std::string file = path("stress" + std::to_string(i) + ".mp4");
                            if (capture_start_recording(0, 0, 128, 128, file.c_str(), nullptr, 0) !=
                                1) {
                                fail("start");
                            } else if (capture_stop_recording() != 1) {
                                fail("stop");
                            }
                        } else if (!capture_frame_ex(&none, 0)) {
                            fail("capture");
                        }
                        break;
                    case 1:
                        if (!capture_frame_ex(&none, 0)) fail("capture");
                        break;
                    case 2:
                        if (!capture_enum_windows() ||
                            !capture_get_window_info(static_cast<int64_t>(window))) {
                            fail("list");
                        }
                        break;
                    default:
                        if (!capture_window(static_cast<int64_t>(window))) fail("window");
                }
            }
            capture_dispose();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// Killed while recording, the program leaves no recorder behind, and the recorder
// it fed completes the file when its input closes.
TEST_P(RecordingX11Test, KilledProgramLeavesNoRecorderAndACompleteFile) {
    const std::string file = path("killed-program.mp4");
    RecordingProgram program(rig(GetParam()).display(), file, path("program.log"));
    ASSERT_TRUE(eventually([&] { return program.recording(); }, 20s)) << program.output();
    const std::vector<pid_t> recorders = childrenOf(program.pid());
    ASSERT_EQ(recorders.size(), 1u);
    ASSERT_TRUE(recorderRead(program.pid(), 15, 320, 240));
    kill(program.pid(), SIGKILL);
    ASSERT_TRUE(eventually([&] { return program.ended(); }));
    EXPECT_TRUE(eventually([&] { return processEnded(recorders[0]); }, 20s));
    EXPECT_GT(duration(file), 0.0);
}

// The X server goes away while recording: the library can still be used to stop
// the recording, which is finished with every frame composed and says why it ended.
TEST_P(RecordingX11Test, RecordingIsFinishedWhenTheServerGoesAway) {
    const std::string file = path("lost.mp4");
    auto server = std::make_unique<PrivateXServer>(Compositor::absent);
    ASSERT_TRUE(server->started()) << server->startOutput();
    RecordingProgram program(server->display(), file, path("program.log"));
    ASSERT_TRUE(eventually([&] { return program.recording(); }, 20s)) << program.output();
    const std::vector<pid_t> recorders = childrenOf(program.pid());
    ASSERT_TRUE(recorderRead(program.pid(), 15, 320, 240));
    server.reset();
    ASSERT_TRUE(eventually([&] { return program.ended(); }, 20s)) << program.output();
    for (const pid_t recorder : recorders)
        EXPECT_TRUE(eventually([&] { return processEnded(recorder); }, 20s));
    const std::string output = program.output();
    EXPECT_NE(output.find("ended: The X display was lost\ninit: 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("stopped: 1 (The X display was lost)\n"), std::string::npos) << output;
    const std::string composed = "[Screengrab] Recording finished: ";
    const std::size_t at = output.find(composed);
    ASSERT_NE(at, std::string::npos) << output;
    const int frames = std::atoi(output.c_str() + at + composed.size());
    EXPECT_GT(frames, 0) << output;
    EXPECT_EQ(quorvel::testing::runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                           "stream=nb_frames -of csv=p=0 '" +
                                           file + "'"),
              std::to_string(frames) + "\n")
        << output;
}

// A 30-bit desktop, where ffmpeg's own screen grabbing refuses, is captured and
// recorded.
TEST(DeepColourX11Test, ThirtyBitDesktopIsCapturedAndRecorded) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set: no X server here";
    PrivateXServer& server = rig(Compositor::running, 30);
    if (!server.hasTwoDisplays()) GTEST_SKIP() << server.startOutput();
    setenv("DISPLAY", server.display().c_str(), 1);
    ASSERT_EQ(capture_init(), 0) << lastError();
    const ExcludeList none{};
    const CaptureFrame* frame = capture_frame_ex(&none, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_TRUE(allOpaque(*frame));
    const std::string file = std::filesystem::temp_directory_path() /
                             ("screengrab-deep-" + std::to_string(getpid()) + ".mp4");
    ASSERT_EQ(capture_start_recording(0, 0, 320, 240, file.c_str(), nullptr, 0), 1) << lastError();
    ASSERT_TRUE(recorderRead(getpid(), 15, 320, 240));
    EXPECT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_GT(duration(file), 0.0);
    std::filesystem::remove(file);
    capture_dispose();
}

// A server without the Composite extension cannot compose frames: ffmpeg's
// x11grab records the screen as it shows, and the log says so.
TEST(NoCompositeX11Test, RecordingFallsBackToX11grab) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set: no X server here";
    PrivateXServer& server = rig(Compositor::unsupported);
    if (!server.hasTwoDisplays()) GTEST_SKIP() << server.startOutput();
    setenv("DISPLAY", server.display().c_str(), 1);
    ASSERT_EQ(capture_init(), 0) << lastError();
    const std::string file = std::filesystem::temp_directory_path() /
                             ("screengrab-grabbed-" + std::to_string(getpid()) + ".mp4");
    ::testing::internal::CaptureStderr();
    const int32_t started = capture_start_recording(0, 0, 320, 240, file.c_str(), nullptr, 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(started, 1) << lastError();
    EXPECT_NE(log.find("with x11grab"), std::string::npos) << log;
    EXPECT_EQ(capture_recording_state(), 1);
    // ffmpeg writes the file's head once its first frame is grabbed.
    EXPECT_TRUE(eventually([&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        return !error && size > 0;
    }));
    EXPECT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_GT(duration(file), 0.0);
    std::filesystem::remove(file);
    capture_dispose();
}

// Without a display the library says so and is not in use.
TEST(ScreengrabNoDisplayTest, InitFailsWithAClearText) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    EXPECT_NE(capture_init(), 0);
    EXPECT_EQ(lastError(), "No X display: DISPLAY is not set");
    EXPECT_EQ(capture_enum_windows(), nullptr);
    if (display) setenv("DISPLAY", saved.c_str(), 1);
}

const auto kRigName = [](const auto& param) { return rigName(param.param); };
INSTANTIATE_TEST_SUITE_P(Compositing, RecordingX11Test,
                         ::testing::Values(Compositor::running, Compositor::desktop), kRigName);
INSTANTIATE_TEST_SUITE_P(Compositing, ScreengrabX11Test,
                         ::testing::Values(Compositor::running, Compositor::absent,
                                           Compositor::desktop),
                         kRigName);
INSTANTIATE_TEST_SUITE_P(Compositing, UnmanagedX11Test,
                         ::testing::Values(Compositor::running, Compositor::absent), kRigName);
INSTANTIATE_TEST_SUITE_P(Compositing, CompositedX11Test, ::testing::Values(Compositor::running));

}  // namespace
