/*
 * Reads the X window tree and window properties with plain Xlib requests. The tree and property
 * readers answer an empty optional, None or an empty list when the window is gone or the reply
 * does not match. queryTree and longsProperty are the two readers the rest build on: rootChildren,
 * topLevelOf and clientOf walk the tree, while cardinal, margins, leftOutWith and
 * windowsOfThisProcess read format-32 properties. visibleFrame combines insideOnRoot with frame or
 * shadow margins to find what a top-level shows.
 */
#include "window_tree.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>

namespace screengrab {
namespace {

// One XQueryTree reply, copied out of Xlib's buffer; the parent is None for the root.
struct Children {
    Window parent = None;
    std::vector<Window> children;
};

std::optional<Children> queryTree(Display* display, Window window) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failed query, such as for a window that no longer exists, yields nothing.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
    Children result{parent, std::vector<Window>(children, children + count)};
    // The vector holds its own copy, so Xlib's list is freed here; it can be null when there are
    // no children.
    if (children) XFree(children);
    return result;
}

// Asks for zero items: only whether WM_STATE exists matters, and a missing property reports type
// None even though the request succeeds.
bool hasWmState(Display* display, Window window) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType,
                                          &type, &format, &items, &remaining, &data);
    if (data) XFree(data);
    return status == Success && type != None;
}

// Four CARDINALs: left, right, top and bottom margins.
std::optional<std::array<long, 4>> margins(Display* display, Window client, const char* name) {
    // Asks for at most 4 items; another type or format, or fewer items (say 2), fails a check and
    // yields nothing.
    const auto values =
        longsProperty(display, client, XInternAtom(display, name, False), XA_CARDINAL, 4);
    if (!values || values->size() != 4) return std::nullopt;
    std::array<long, 4> extents{};
    std::copy(values->begin(), values->end(), extents.begin());
    return extents;
}

}  // namespace

// `most` counts 32-bit items from offset 0, so a longer property is cut to its first `most` items.
// A missing property, another type or a format other than 32 leaves the result empty.
std::optional<std::vector<unsigned long>> longsProperty(Display* display, Window window, Atom name,
                                                        Atom type, long most) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned long>> values;
    if (XGetWindowProperty(display, window, name, 0, most, False, type, &actualType, &format,
                           &items, &remaining, &data) == Success &&
        data && actualType == type && format == 32) {
        // Xlib hands format-32 items over as longs.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.emplace(longs, longs + items);
    }
    // Freed on every path, including a reply of the right type but another format.
    if (data) XFree(data);
    return values;
}

std::optional<unsigned long> cardinal(Display* display, Window window, Atom name) {
    // Reads at most one item; an empty property fails the size check and yields nothing.
    const auto values = longsProperty(display, window, name, XA_CARDINAL, 1);
    if (!values || values->size() != 1) return std::nullopt;
    return values->front();
}

// The attributes' size excludes the border. Translating the window's (0, 0), its inside corner,
// gives its place on the root whatever its parents are.
std::optional<Rect> insideOnRoot(Display* display, Window window) {
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        return std::nullopt;
    }
    return Rect{x, y, attributes.width, attributes.height};
}

// Example: frame extents (2, 2, 30, 2) around a client inside at (100, 130), sized 800x600, give
// (98, 100) sized 804x632, which is then clipped to the top-level's outer rectangle.
Rect visibleFrame(Display* display, Window client, const WindowState& topLevel) {
    const auto inside = insideOnRoot(display, client);
    // A client that vanished meanwhile falls back to the whole top-level.
    if (!inside) return topLevel.outer;
    Rect shown = topLevel.outer;
    if (const auto shadow = margins(display, client, "_GTK_FRAME_EXTENTS")) {
        // A client that draws its own shadow declares its margins.
        const auto [left, right, top, bottom] = *shadow;
        // Shadow margins shrink the client: margins (10, 10, 8, 12) on an inside of (0, 0, 500,
        // 400) give (10, 8, 480, 380).
        shown = {inside->x + static_cast<int>(left), inside->y + static_cast<int>(top),
                 inside->width - static_cast<int>(left + right),
                 inside->height - static_cast<int>(top + bottom)};
    } else if (client != topLevel.id) {
        // A frame can reach beyond what it shows (invisible borders to resize by);
        // what it shows around the client, the manager declares.
        if (const auto frame = margins(display, client, "_NET_FRAME_EXTENTS")) {
            const auto [left, right, top, bottom] = *frame;
            shown = {inside->x - static_cast<int>(left), inside->y - static_cast<int>(top),
                     inside->width + static_cast<int>(left + right),
                     inside->height + static_cast<int>(top + bottom)};
        }
    }
    // Clipping keeps the result inside the top-level. Margins that overshoot leave it empty, and
    // then the whole top-level is used.
    const Rect visible = shown.intersected(topLevel.outer);
    return visible.empty() ? topLevel.outer : visible;
}

// Windows are returned as read, with no check that they exist or are top-levels; a missing
// property or another type gives an empty list.
std::vector<Window> leftOutWith(Display* display, Window topLevel) {
    // More than a program shows for one window.
    constexpr long kMostWindows = 64;
    const auto windows =
        longsProperty(display, topLevel, XInternAtom(display, "_SCREENGRAB_LEFT_OUT_WITH", False),
                      XA_WINDOW, kMostWindows);
    if (!windows) return {};
    return {windows->begin(), windows->end()};
}

std::vector<Window> windowsOfThisProcess(Display* display) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::vector<Window> own;
    // The PID is read from each top-level's client as clientOf finds it. A top-level whose client
    // lacks _NET_WM_PID is skipped, and the bottom-to-top order is kept.
    for (const Window topLevel : rootChildren(display)) {
        const auto pid = cardinal(display, clientOf(display, topLevel), pidAtom);
        if (pid && *pid == static_cast<unsigned long>(getpid())) own.push_back(topLevel);
    }
    return own;
}

// Disjoint rectangles clamp to zero size, never negative: (0, 0, 10, 10) and (20, 0, 5, 5) give
// (20, 0, 0, 5), which is empty.
Rect Rect::intersected(const Rect& other) const {
    const int left = std::max(x, other.x);
    const int top = std::max(y, other.y);
    const int r = std::min(right(), other.right());
    const int b = std::min(bottom(), other.bottom());
    return {left, top, std::max(0, r - left), std::max(0, b - top)};
}

std::string handleText(Window window) {
    // 24 bytes hold "0x", up to 16 hex digits of a 64-bit handle, and the terminator.
    char text[24];
    std::snprintf(text, sizeof(text), "0x%lx", window);
    return text;
}

std::vector<Window> rootChildren(Display* display) {
    // XQueryTree lists children in stacking order, bottom first.
    auto tree = queryTree(display, DefaultRootWindow(display));
    return tree ? std::move(tree->children) : std::vector<Window>{};
}

// Climbs parent by parent until the parent is the root; a window that vanishes mid-climb, or the
// root itself, gives None.
Window topLevelOf(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    while (window != root) {
        const auto tree = queryTree(display, window);
        if (!tree || tree->parent == None) return None;
        if (tree->parent == root) return window;
        window = tree->parent;
    }
    return None;
}

Window clientOf(Display* display, Window topLevel) {
    // Breadth first and shallow: a client sits one or two levels below its frame,
    // and a window without a manager has no WM_STATE anywhere in its subtree.
    constexpr int kClientDepth = 3;
    // Depth counts levels below the top-level: the top-level is 0 and its children 1. Windows at
    // depth 3 are checked but not expanded.
    std::deque<std::pair<Window, int>> pending{{topLevel, 0}};
    while (!pending.empty()) {
        const auto [window, depth] = pending.front();
        pending.pop_front();
        // The top-level is checked first, so a window carrying WM_STATE itself is its own client.
        if (hasWmState(display, window)) return window;
        if (depth == kClientDepth) continue;
        if (const auto tree = queryTree(display, window)) {
            for (const Window child : tree->children) pending.emplace_back(child, depth + 1);
        }
    }
    // No WM_STATE within three levels: the top-level stands for its own client.
    return topLevel;
}

std::optional<WindowState> windowState(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    WindowState state;
    state.id = window;
    state.border = attributes.border_width;
    // The border is added on both sides: a 200x100 window with border 1 gives 202x102, placed at
    // x, y relative to its parent.
    state.outer = {attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                   attributes.height + 2 * attributes.border_width};
    state.depth = attributes.depth;
    state.visual = attributes.visual;
    // IsViewable holds only when the window and all its ancestors are mapped.
    state.viewable = attributes.map_state == IsViewable;
    state.inputOutput = attributes.c_class == InputOutput;
    return state;
}

}  // namespace screengrab
