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

#include "compositor_frame.h"
#include "frame_canvas.h"
#include "left_out_witness.h"
#include "root_background.h"
#include "thread_error.h"
#include "window_picture.h"
#include "windows_left_out.h"

namespace screengrab {
namespace {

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

std::optional<Pixmap> pixmapProperty(Display* display, const char* name) {
    const auto values = longsProperty(display, DefaultRootWindow(display),
                                      XInternAtom(display, name, False), XA_PIXMAP, 1);
    if (!values || values->size() != 1) return std::nullopt;
    return values->front();
}

}  // namespace

bool compositingManagerRuns(Display* display) {
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

namespace {

// The colour of the bare desktop as the screen shows it at a point of `bare`
// (canvas coordinates, already copied from the screen); black when no desktop
// shows. Desktops paint it differently: black, a grey, a colour of their own.
XRenderColor desktopColour(XConnection& connection, const FrameCanvas& canvas, XserverRegion bare) {
    Display* display = connection.display();
    int count = 0;
    XRectangle bounds{};
    XRectangle* rects = XFixesFetchRegionAndBounds(display, bare, &count, &bounds);
    std::optional<std::pair<int, int>> point;
    if (rects && count > 0) point = std::pair(rects[0].x, rects[0].y);
    if (rects) XFree(rects);
    if (!point) return kOpaqueBlack;
    XImage* image =
        XGetImage(display, canvas.pixmap(), point->first, point->second, 1, 1, AllPlanes, ZPixmap);
    if (!image) return kOpaqueBlack;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const auto channel = [&](int shift) {
        return static_cast<unsigned short>(((pixel >> shift) & 0xff) * 0x101);
    };
    return {channel(16), channel(8), channel(0), 0xffff};
}

// Draws `source` (with the area's top-left at 0,0) into the canvas within `clip`.
void drawClipped(Display* display, const FrameCanvas& canvas, Picture source, XserverRegion clip) {
    XFixesSetPictureClipRegion(display, canvas.picture(), 0, 0, clip);
    XRenderComposite(display, PictOpSrc, source, None, canvas.picture(), 0, 0, 0, 0, 0, 0,
                     canvas.width(), canvas.height());
    XFixesSetPictureClipRegion(display, canvas.picture(), 0, 0, None);
}

// The desktop as a compositing manager paints it where no window is (within
// `open`): the wallpaper that desktops publish on the root, else the colour the
// screen shows at a point of `bare`.
void paintPublishedBackground(XConnection& connection, const FrameCanvas& canvas,
                              const Rect& screen, XserverRegion open, XserverRegion bare) {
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
    XFixesSetPictureClipRegion(display, canvas.picture(), 0, 0, None);
    const XRenderColor colour = desktopColour(connection, canvas, bare);
    XFixesSetPictureClipRegion(display, canvas.picture(), 0, 0, open);
    XRenderFillRectangle(display, PictOpSrc, canvas.picture(), &colour, 0, 0, screen.width,
                         screen.height);
    XFixesSetPictureClipRegion(display, canvas.picture(), 0, 0, None);
}

// The desktop where no window is (within `open`): the `backdrop` when there is one,
// without a compositing manager the root's background as the server paints it.
void paintBackground(XConnection& connection, const FrameCanvas& canvas, const Rect& screen,
                     XserverRegion open, XserverRegion bare, Picture backdrop) {
    Display* display = connection.display();
    if (backdrop != None) {
        drawClipped(display, canvas, backdrop, open);
        return;
    }
    if (!compositingManagerRuns(display)) {
        const RootBackground root(connection, screen);
        if (root.picture() != None) {
            drawClipped(display, canvas, root.picture(), open);
            return;
        }
    }
    paintPublishedBackground(connection, canvas, screen, open, bare);
}

}  // namespace

void copyScreen(Display* display, Picture target, const Rect& area) {
    XRenderPictureAttributes attributes{};
    attributes.subwindow_mode = IncludeInferiors;
    const Picture root = XRenderCreatePicture(
        display, DefaultRootWindow(display),
        XRenderFindVisualFormat(display, DefaultVisual(display, DefaultScreen(display))),
        CPSubwindowMode, &attributes);
    XRenderComposite(display, PictOpSrc, root, None, target, area.x, area.y, 0, 0, 0, 0, area.width,
                     area.height);
    XRenderFreePicture(display, root);
}

namespace {

XserverRegion rectRegion(Display* display, const Rect& rect) {
    XRectangle box{static_cast<short>(rect.x), static_cast<short>(rect.y),
                   static_cast<unsigned short>(std::max(0, rect.width)),
                   static_cast<unsigned short>(std::max(0, rect.height))};
    return XFixesCreateRegion(display, &box, 1);
}

bool regionEmpty(Display* display, XserverRegion region) {
    int count = 0;
    XRectangle bounds{};
    XRectangle* rects = XFixesFetchRegionAndBounds(display, region, &count, &bounds);
    if (rects) XFree(rects);
    return count == 0;
}

}  // namespace

std::set<Window> excludedTopLevels(XConnection& connection, const std::vector<Window>& excluded) {
    std::set<Window> topLevels;
    for (const Window window : excluded) {
        // A window that is already gone covers nothing.
        if (const Window topLevel = topLevelOf(connection.display(), window)) {
            topLevels.insert(topLevel);
            for (const Window part : leftOutWith(connection.display(), topLevel)) {
                if (topLevelOf(connection.display(), part) == part) topLevels.insert(part);
            }
        }
    }
    connection.forgetFailure();
    return topLevels;
}

namespace {

// True when the canvas holds the screen without the excluded windows: the screen
// as it shows, and where an excluded window shows on it, the windows below it
// composed from their own contents over the desktop. A window that closes while
// it is looked at is left out; only a window drawn from itself (without
// redirection) can still fail the drawing when it closes after that.
bool composeOnce(XConnection& connection, const FrameCanvas& canvas, const Rect& screen,
                 const std::set<Window>& excluded, bool redirected, Picture backdrop) {
    Display* display = connection.display();
    copyScreen(display, canvas.picture(), screen);
    if (excluded.empty()) return connection.sync();
    struct Layer {
        std::unique_ptr<WindowPicture> picture;
        int left;
        int top;
        Rect area;  // canvas coordinates
        XserverRegion clip = None;
    };
    std::vector<Layer> layers;  // bottom to top
    const XserverRegion replaced = XFixesCreateRegion(display, nullptr, 0);
    // Without a compositing manager the server shows a window's pixels as they are,
    // the transparent ones too.
    const bool blended = compositingManagerRuns(display);
    for (const Window id : rootChildren(display)) {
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
        Layer layer{std::move(picture),
                    window->outer.x - screen.x,
                    window->outer.y - screen.y,
                    {area.x - screen.x, area.y - screen.y, area.width, area.height}};
        if (excluded.count(id)) {
            const XserverRegion shown =
                layer.picture->shownAt(layer.left, layer.top, layer.area, blended);
            XFixesUnionRegion(display, replaced, replaced, shown);
            XFixesDestroyRegion(display, shown);
            continue;
        }
        layers.push_back(std::move(layer));
    }
    if (regionEmpty(display, replaced)) {
        XFixesDestroyRegion(display, replaced);
        return connection.sync();
    }
    // Only what shows is drawn: from the top down, each window where no opaque
    // window above it lies, and the desktop where none lies at all.
    const XserverRegion covered = XFixesCreateRegion(display, nullptr, 0);
    const XserverRegion bare = rectRegion(display, {0, 0, screen.width, screen.height});
    XFixesSubtractRegion(display, bare, bare, replaced);
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        layer->clip = layer->picture->shapeAt(layer->left, layer->top);
        XFixesSubtractRegion(display, bare, bare, layer->clip);
        XFixesIntersectRegion(display, layer->clip, layer->clip, replaced);
        XFixesSubtractRegion(display, layer->clip, layer->clip, covered);
        if (layer->picture->opaque()) XFixesUnionRegion(display, covered, covered, layer->clip);
    }
    const XserverRegion open = XFixesCreateRegion(display, nullptr, 0);
    XFixesSubtractRegion(display, open, replaced, covered);
    paintBackground(connection, canvas, screen, open, bare, backdrop);
    for (const Layer& layer : layers) {
        layer.picture->drawOnto(canvas.picture(), layer.left, layer.top, layer.area, layer.clip);
        XFixesDestroyRegion(display, layer.clip);
    }
    for (const XserverRegion region : {open, bare, covered, replaced}) {
        XFixesDestroyRegion(display, region);
    }
    return connection.sync();
}

}  // namespace

bool compose(XConnection& connection, const FrameCanvas& canvas, const Rect& screen,
             const std::set<Window>& excluded, bool redirected, Picture backdrop) {
    // Without redirection a window that closes takes its picture with it; the next
    // attempt no longer finds it.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (composeOnce(connection, canvas, screen, excluded, redirected, backdrop)) return true;
        if (attempt == kAttempts) return false;
        connection.forgetFailure();
    }
}

bool grabLeftOut(XConnection& connection, Picture target, const Rect& area,
                 const std::set<Window>& excluded) {
    Display* display = connection.display();
    std::set<Window> shown;
    // The one to tell frames apart by: the smallest, the fewest pixels to read.
    std::optional<std::pair<WindowState, Rect>> smallest;
    const auto pixels = [](const Rect& rect) { return long{rect.width} * rect.height; };
    const XserverRegion hidden = XFixesCreateRegion(display, nullptr, 0);  // root coordinates
    for (const Window id : excluded) {
        const auto window = windowState(display, id);
        if (!window) connection.forgetFailure();  // closed since it was listed
        if (!window || !window->viewable) continue;
        const Rect visible = window->outer.intersected(area);
        if (visible.empty()) continue;
        const XserverRegion part = rectRegion(display, visible);
        XFixesUnionRegion(display, hidden, hidden, part);
        XFixesDestroyRegion(display, part);
        shown.insert(id);
        if (!smallest || pixels(visible) < pixels(smallest->second)) {
            smallest = std::pair(*window, visible);
        }
    }
    bool painted = true;
    if (!shown.empty()) {
        const LeftOutWitness witness(connection, smallest->first, smallest->second);
        // Damage counts from before they turn transparent: the manager's answer to
        // that is never missed.
        CompositorFrame frame(connection);
        const WindowsLeftOut leftOut(connection, shown);
        painted = frame.waitUntilPainted(hidden);
        // A frame the manager was painting when they turned transparent still shows
        // them (and the drawing as it was then): the next one counts.
        while (painted && witness.stillShown()) {
            painted = frame.waitUntilRepainted(hidden);
        }
        // Copied before they show again: the server keeps the order of requests.
        if (painted) copyScreen(display, target, area);
    } else {
        copyScreen(display, target, area);
    }
    XFixesDestroyRegion(display, hidden);
    // A window that closed meanwhile took only its own part with it.
    connection.sync();
    connection.forgetFailure();
    return painted;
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
    // Only the compositing manager knows what it paints under the excluded windows.
    // A manager that does not paint them left out within the safety bound leaves
    // composing as the server knows the desktop.
    if (!excludedWindows.empty() && compositingManagerRuns(display) &&
        grabLeftOut(connection, canvas.picture(), screen, excludedWindows)) {
        return canvas.finish();
    }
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

namespace {

// Where the top-level shows, with its outer top-left at (left, top) of the canvas:
// its shape, and under a compositing manager, where its client lies only the
// client's shape (such a manager shows a frame around a shaped client so; the
// server alone shows the frame's own pixels there).
XserverRegion frameShape(Display* display, const WindowPicture& picture, int left, int top,
                         const Rect& outer, Window client) {
    const XserverRegion shape = picture.shapeAt(left, top);
    const auto inside = insideOnRoot(display, client);
    if (!inside || !compositingManagerRuns(display)) return shape;
    const int x = inside->x + left - outer.x;
    const int y = inside->y + top - outer.y;
    const XserverRegion clientShape =
        XFixesCreateRegionFromWindow(display, client, WindowRegionBounding);
    XFixesTranslateRegion(display, clientShape, x, y);
    const XserverRegion clientArea = rectRegion(display, {x, y, inside->width, inside->height});
    const XserverRegion outside = XFixesCreateRegion(display, nullptr, 0);
    XFixesSubtractRegion(display, outside, shape, clientArea);
    XFixesIntersectRegion(display, shape, shape, clientShape);
    XFixesUnionRegion(display, shape, shape, outside);
    for (const XserverRegion region : {clientShape, clientArea, outside}) {
        XFixesDestroyRegion(display, region);
    }
    return shape;
}

}  // namespace

bool composeWindow(XConnection& connection, const FrameCanvas& canvas, Window window,
                   const std::vector<Window>& overlays, const std::set<Window>& own,
                   Surroundings surroundings) {
    const auto frame = windowFrame(connection, window);
    if (!frame) return false;
    Display* display = connection.display();
    const bool redirected = windowsRedirected(display);
    const Window topLevel = topLevelOf(display, window);
    // Around its shape and through its translucent edges the screen shows as it
    // is, without the window itself and without this process's windows.
    std::set<Window> behind = own;
    behind.insert(topLevel);
    const bool grabbed = surroundings == Surroundings::grabbed && compositingManagerRuns(display) &&
                         grabLeftOut(connection, canvas.picture(), *frame, own);
    if (!grabbed && !compose(connection, canvas, *frame, behind, redirected)) {
        setError("The window " + handleText(window) +
                 " could not be captured: " + connection.failure());
        return false;
    }
    const Rect canvasArea{0, 0, canvas.width(), canvas.height()};
    // The window itself first, then what is drawn over it.
    std::vector<Window> layers{topLevel};
    layers.insert(layers.end(), overlays.begin(), overlays.end());
    for (const Window layer : layers) {
        const auto state = windowState(display, layer);
        const bool itself = layer == layers.front();
        if (!state || !state->viewable) {
            if (!itself) continue;
            setError("The window " + handleText(window) + " closed or was hidden");
            return false;
        }
        const WindowPicture picture(connection, *state, redirected);
        if (!picture.valid()) {
            if (!itself) continue;
            setError("The window " + handleText(window) + " closed or was hidden");
            return false;
        }
        const int left = state->outer.x - frame->x;
        const int top = state->outer.y - frame->y;
        const Rect area =
            Rect{left, top, state->outer.width, state->outer.height}.intersected(canvasArea);
        if (area.empty()) continue;
        const XserverRegion clip = itself ? frameShape(display, picture, left, top, state->outer,
                                                       clientOf(display, topLevel))
                                          : picture.shapeAt(left, top);
        picture.drawOnto(canvas.picture(), left, top, area, clip);
        XFixesDestroyRegion(display, clip);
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
    if (!canvas.valid()) return nullptr;
    const std::set<Window> own =
        excludedTopLevels(connection, windowsOfThisProcess(connection.display()));
    if (!composeWindow(connection, canvas, window, {}, own, Surroundings::grabbed)) return nullptr;
    return canvas.finish();
}

}  // namespace screengrab
