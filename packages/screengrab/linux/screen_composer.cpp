#include "screen_composer.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "frame_canvas.h"
#include "thread_error.h"

namespace screengrab {
namespace {

// The colour a compositing manager paints where no window and no wallpaper is
// (the common managers agree on this grey).
constexpr XRenderColor kManagerBackground{0x8080, 0x8080, 0x8080, 0xffff};
constexpr XRenderColor kOpaqueBlack{0, 0, 0, 0xffff};

// RENDER composes; XFIXES (regions, from version 2) gives each window's shape.
bool hasExtensions(XConnection& connection) {
    Display* display = connection.display();
    int eventBase = 0;
    int errorBase = 0;
    if (!XRenderQueryExtension(display, &eventBase, &errorBase)) {
        setError("The X server has no RENDER extension");
        return false;
    }
    int major = 2;
    int minor = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase) ||
        !XFixesQueryVersion(display, &major, &minor) || major < 2) {
        setError("The X server has no XFIXES extension of version 2");
        return false;
    }
    return true;
}

bool windowsRedirected(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    return XCompositeQueryExtension(display, &eventBase, &errorBase);
}

// The contents of one top-level window as a picture, with its own pixmap where
// the window is redirected (then nothing that covers it shows), and its shape.
// Both are the server's copies, taken at once: a window that closes afterwards
// is still drawn as it was. Invalid when the window closed or was hidden in the
// meantime, or has no pixmap of its own (a compositing manager's overlay).
class WindowPicture {
  public:
    WindowPicture(XConnection& connection, const WindowState& window, bool redirected)
        : _display(connection.display()), _border(window.border) {
        const XRenderPictFormat* format = XRenderFindVisualFormat(_display, window.visual);
        if (!format) return;
        _translucent = format->direct.alphaMask != 0;
        _shape = XFixesCreateRegionFromWindow(_display, window.id, WindowRegionBounding);
        if (redirected) {
            _pixmap = XCompositeNameWindowPixmap(_display, window.id);
        } else {
            XRenderPictureAttributes attributes{};
            attributes.subwindow_mode = IncludeInferiors;
            _picture =
                XRenderCreatePicture(_display, window.id, format, CPSubwindowMode, &attributes);
            _origin = -window.border;  // a window picture starts inside the border
        }
        if (!connection.sync()) {
            // Gone: what was made of it is given back, and no error of that stays.
            release();
            connection.sync();
            connection.forgetFailure();
            return;
        }
        if (_pixmap) _picture = XRenderCreatePicture(_display, _pixmap, format, 0, nullptr);
    }
    ~WindowPicture() { release(); }
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    bool valid() const { return _picture != None; }
    // Nothing shows through it.
    bool opaque() const { return !_translucent; }
    // The window's shape with its outer top-left at (left, top) of the canvas; the
    // caller destroys it.
    XserverRegion shapeAt(int left, int top) const {
        const XserverRegion shape = XFixesCreateRegion(_display, nullptr, 0);
        XFixesCopyRegion(_display, shape, _shape);
        XFixesTranslateRegion(_display, shape, left + _border, top + _border);
        return shape;
    }
    // Draws the window with its outer top-left at (left, top) of the canvas, only
    // within `visible` (canvas coordinates) and within `clip` (its shape when None).
    void drawOnto(const FrameCanvas& canvas, int left, int top, const Rect& visible,
                  XserverRegion clip = None) const {
        const XserverRegion shape = clip ? None : shapeAt(left, top);
        XFixesSetPictureClipRegion(_display, canvas.picture(), 0, 0, clip ? clip : shape);
        XRenderComposite(_display, _translucent ? PictOpOver : PictOpSrc, _picture, None,
                         canvas.picture(), visible.x - left + _origin, visible.y - top + _origin, 0,
                         0, visible.x, visible.y, visible.width, visible.height);
        XFixesSetPictureClipRegion(_display, canvas.picture(), 0, 0, None);
        if (shape) XFixesDestroyRegion(_display, shape);
    }

  private:
    void release() {
        if (_picture) XRenderFreePicture(_display, _picture);
        if (_pixmap) XFreePixmap(_display, _pixmap);
        if (_shape) XFixesDestroyRegion(_display, _shape);
        _picture = None;
        _pixmap = None;
        _shape = None;
    }

    Display* _display;
    Pixmap _pixmap = None;
    Picture _picture = None;
    XserverRegion _shape = None;
    int _border = 0;
    bool _translucent = false;
    int _origin = 0;
};

std::optional<Pixmap> pixmapProperty(Display* display, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<Pixmap> pixmap;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False),
                           0, 1, False, XA_PIXMAP, &type, &format, &items, &remaining,
                           &data) == Success &&
        data && type == XA_PIXMAP && format == 32 && items == 1) {
        pixmap = *reinterpret_cast<const unsigned long*>(data);
    }
    if (data) XFree(data);
    return pixmap;
}

bool compositingManagerRuns(Display* display) {
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

// The desktop as it shows where no window is (within `open`): the wallpaper that
// desktops and compositing managers publish on the root, else a plain colour.
void paintBackground(XConnection& connection, const FrameCanvas& canvas, const Rect& screen,
                     XserverRegion open) {
    Display* display = connection.display();
    XFixesSetPictureClipRegion(display, canvas.picture(), 0, 0, open);
    for (const char* property : {"_XROOTPMAP_ID", "_XSETROOT_ID"}) {
        const auto wallpaper = pixmapProperty(display, property);
        if (!wallpaper) continue;
        XRenderPictureAttributes attributes{};
        attributes.repeat = RepeatNormal;
        const XRenderPictFormat* format =
            XRenderFindVisualFormat(display, DefaultVisual(display, DefaultScreen(display)));
        const Picture tile =
            XRenderCreatePicture(display, *wallpaper, format, CPRepeat, &attributes);
        XRenderComposite(display, PictOpSrc, tile, None, canvas.picture(), screen.x, screen.y, 0, 0,
                         0, 0, screen.width, screen.height);
        XRenderFreePicture(display, tile);
        // A stale property (its pixmap freed) is no wallpaper.
        if (connection.sync()) {
            XFixesSetPictureClipRegion(display, canvas.picture(), 0, 0, None);
            return;
        }
        connection.forgetFailure();
    }
    const XRenderColor colour = compositingManagerRuns(display) ? kManagerBackground : kOpaqueBlack;
    XRenderFillRectangle(display, PictOpSrc, canvas.picture(), &colour, 0, 0, screen.width,
                         screen.height);
    XFixesSetPictureClipRegion(display, canvas.picture(), 0, 0, None);
}

}  // namespace

std::set<Window> excludedTopLevels(XConnection& connection, const std::vector<Window>& excluded) {
    std::set<Window> topLevels;
    for (const Window window : excluded) {
        // A window that is already gone covers nothing.
        if (const Window topLevel = topLevelOf(connection.display(), window)) {
            topLevels.insert(topLevel);
        }
    }
    connection.forgetFailure();
    return topLevels;
}

namespace {

// True when the canvas holds the screen. A window that closes while it is looked
// at is left out; only a window drawn from itself (without redirection) can still
// fail the drawing when it closes after that.
bool composeOnce(XConnection& connection, const FrameCanvas& canvas, const Rect& screen,
                 const std::set<Window>& excluded, bool redirected) {
    Display* display = connection.display();
    struct Layer {
        std::unique_ptr<WindowPicture> picture;
        int left;
        int top;
        Rect area;  // canvas coordinates
        XserverRegion clip = None;
    };
    std::vector<Layer> layers;  // bottom to top
    for (const Window id : rootChildren(display)) {
        if (excluded.count(id)) continue;
        const auto window = windowState(display, id);
        if (!window) {
            connection.forgetFailure();  // closed since the tree was read
            continue;
        }
        if (!window->viewable || !window->inputOutput) continue;
        const Rect area = window->outer.intersected(screen);
        if (area.empty()) continue;
        auto picture = std::make_unique<WindowPicture>(connection, *window, redirected);
        if (!picture->valid()) continue;
        layers.push_back({std::move(picture),
                          window->outer.x - screen.x,
                          window->outer.y - screen.y,
                          {area.x - screen.x, area.y - screen.y, area.width, area.height}});
    }
    // Only what shows is drawn: from the top down, each window where no opaque
    // window above it lies, and the desktop where none lies at all.
    const XserverRegion covered = XFixesCreateRegion(display, nullptr, 0);
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        layer->clip = layer->picture->shapeAt(layer->left, layer->top);
        XFixesSubtractRegion(display, layer->clip, layer->clip, covered);
        if (layer->picture->opaque()) XFixesUnionRegion(display, covered, covered, layer->clip);
    }
    XRectangle whole{0, 0, static_cast<unsigned short>(screen.width),
                     static_cast<unsigned short>(screen.height)};
    const XserverRegion open = XFixesCreateRegion(display, &whole, 1);
    XFixesSubtractRegion(display, open, open, covered);
    paintBackground(connection, canvas, screen, open);
    for (const Layer& layer : layers) {
        layer.picture->drawOnto(canvas, layer.left, layer.top, layer.area, layer.clip);
        XFixesDestroyRegion(display, layer.clip);
    }
    XFixesDestroyRegion(display, open);
    XFixesDestroyRegion(display, covered);
    return connection.sync();
}

}  // namespace

bool compose(XConnection& connection, const FrameCanvas& canvas, const Rect& screen,
             const std::set<Window>& excluded, bool redirected) {
    // Without redirection a window that closes takes its picture with it; the next
    // attempt no longer finds it.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (composeOnce(connection, canvas, screen, excluded, redirected)) return true;
        if (attempt == kAttempts) return false;
        connection.forgetFailure();
    }
}

bool composingPossible(XConnection& connection) {
    return hasExtensions(connection) && windowsRedirected(connection.display());
}

std::vector<Rect> displayRects(Display* display) {
    std::vector<Rect> rects;
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) return rects;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count; ++i) {
        rects.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
    }
    if (monitors) XRRFreeMonitors(monitors);
    return rects;
}

Rect virtualScreen(Display* display) {
    const int screenNumber = DefaultScreen(display);
    const Rect root{0, 0, DisplayWidth(display, screenNumber),
                    DisplayHeight(display, screenNumber)};
    std::optional<Rect> united;
    for (const Rect& monitor : displayRects(display)) {
        if (!united) {
            united = monitor;
            continue;
        }
        const int left = std::min(united->x, monitor.x);
        const int top = std::min(united->y, monitor.y);
        united = Rect{left, top, std::max(united->right(), monitor.right()) - left,
                      std::max(united->bottom(), monitor.bottom()) - top};
    }
    const Rect screen = united ? united->intersected(root) : root;
    return screen.empty() ? root : screen;
}

CaptureFrame* captureScreen(XConnection& connection, const std::vector<Window>& excluded) {
    if (!hasExtensions(connection)) return nullptr;
    Display* display = connection.display();
    const bool redirected = windowsRedirected(display);
    if (!redirected && !excluded.empty()) {
        setError("The X server has no Composite extension, so windows cannot be left out");
        return nullptr;
    }
    const Rect screen = virtualScreen(display);
    const std::set<Window> excludedWindows = excludedTopLevels(connection, excluded);
    FrameCanvas canvas(connection, screen.width, screen.height);
    if (!canvas.valid()) return nullptr;
    if (!compose(connection, canvas, screen, excludedWindows, redirected)) {
        setError("The screen could not be composed: " + connection.failure());
        return nullptr;
    }
    return canvas.finish();
}

std::optional<Rect> windowFrame(XConnection& connection, Window window) {
    Display* display = connection.display();
    const Window topLevel = topLevelOf(display, window);
    const auto state = topLevel != None ? windowState(display, topLevel) : std::nullopt;
    if (!state) {
        connection.forgetFailure();
        setError("There is no window " + handleText(window));
        return std::nullopt;
    }
    if (!state->viewable) {
        setError("The window " + handleText(window) + " is not shown");
        return std::nullopt;
    }
    const Window client = window == topLevel ? clientOf(display, topLevel) : window;
    return visibleFrame(display, client, *state);
}

bool composeWindow(XConnection& connection, const FrameCanvas& canvas, Window window,
                   const std::vector<Window>& overlays) {
    const auto frame = windowFrame(connection, window);
    if (!frame) return false;
    Display* display = connection.display();
    const bool redirected = windowsRedirected(display);
    const Rect canvasArea{0, 0, canvas.width(), canvas.height()};
    // A translucent window is shown over black: the frame has no transparency.
    XRenderFillRectangle(display, PictOpSrc, canvas.picture(), &kOpaqueBlack, 0, 0, canvas.width(),
                         canvas.height());
    // The window itself first, then what is drawn over it.
    std::vector<Window> layers{topLevelOf(display, window)};
    layers.insert(layers.end(), overlays.begin(), overlays.end());
    for (const Window layer : layers) {
        const auto state = windowState(display, layer);
        const bool own = layer == layers.front();
        if (!state || !state->viewable) {
            if (!own) continue;
            setError("The window " + handleText(window) + " closed or was hidden");
            return false;
        }
        const WindowPicture picture(connection, *state, redirected);
        if (!picture.valid()) {
            if (!own) continue;
            setError("The window " + handleText(window) + " closed or was hidden");
            return false;
        }
        const Rect area = Rect{state->outer.x - frame->x, state->outer.y - frame->y,
                               state->outer.width, state->outer.height}
                              .intersected(canvasArea);
        if (!area.empty()) {
            picture.drawOnto(canvas, state->outer.x - frame->x, state->outer.y - frame->y, area);
        }
    }
    if (!connection.sync()) {
        setError("The window " + handleText(window) +
                 " could not be captured: " + connection.failure());
        return false;
    }
    return true;
}

CaptureFrame* captureWindow(XConnection& connection, Window window) {
    if (!hasExtensions(connection)) return nullptr;
    const auto frame = windowFrame(connection, window);
    if (!frame) return nullptr;
    FrameCanvas canvas(connection, frame->width, frame->height);
    if (!canvas.valid() || !composeWindow(connection, canvas, window, {})) return nullptr;
    return canvas.finish();
}

}  // namespace screengrab
