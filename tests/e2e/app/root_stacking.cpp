/*
 * Answers stacking and visibility questions about windows directly under the root, over one
 * display connection that RootStacking owns. topLevelWindowOf climbs XQueryTree parents to the
 * root child that holds a window. _children lists the root's children in XQueryTree order, bottom
 * to top; isAbove compares positions in that list and shownChildren keeps only viewable entries.
 * isCovered checks whether any shown child later in the list overlaps a window's top-level
 * rectangle. Each query asks the server again, so every answer reflects the stacking at the time
 * of the call.
 */
#include "root_stacking.h"

#include <X11/Xlib.h>

#include <algorithm>

unsigned long topLevelWindowOf(Display* display, unsigned long window) {
    if (!display) return 0;
    const Window root = DefaultRootWindow(display);
    for (;;) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A failed query yields 0, and no root child matches 0 in the later lookups.
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        // XQueryTree reports parent 0 for the root itself, so passing the root returns the root.
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

RootStacking::RootStacking(const std::string& display) : _display(XOpenDisplay(display.c_str())) {}

RootStacking::~RootStacking() {
    if (_display) XCloseDisplay(_display);
}

std::vector<unsigned long> RootStacking::_children() {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!_display || !XQueryTree(_display, DefaultRootWindow(_display), &rootReturn, &parent,
                                 &children, &count)) {
        return {};
    }
    // The list is copied first because its array belongs to Xlib and must be freed with XFree.
    std::vector<unsigned long> listed(children, children + count);
    if (children) XFree(children);
    return listed;
}

bool RootStacking::isAbove(unsigned long upper, unsigned long lower) {
    const unsigned long upperTop = topLevelOf(upper), lowerTop = topLevelOf(lower);
    const std::vector<unsigned long> children = _children();
    const auto upperAt = std::find(children.begin(), children.end(), upperTop);
    const auto lowerAt = std::find(children.begin(), children.end(), lowerTop);
    // A later position in the bottom-to-top list means the window is higher. The result is false
    // when either top-level is missing from the list.
    return upperAt != children.end() && lowerAt != children.end() && upperAt > lowerAt;
}

std::vector<unsigned long> RootStacking::shownChildren() {
    std::vector<unsigned long> shown;
    for (const unsigned long child : _children()) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(_display, child, &attributes) &&
            attributes.map_state == IsViewable) {
            shown.push_back(child);
        }
    }
    return shown;
}

bool RootStacking::isCovered(unsigned long window) {
    const unsigned long own = topLevelOf(window);
    XWindowAttributes ownArea{};
    // A top-level's parent is the root, so these coordinates compare directly with those of the
    // other root children.
    if (!XGetWindowAttributes(_display, own, &ownArea)) return false;
    const std::vector<unsigned long> shown = shownChildren();
    const auto at = std::find(shown.begin(), shown.end(), own);
    // Only entries after the window sit above it. If the window is not shown, the search starts at
    // end and the result is false. Overlap is strict, so windows that only share an edge do not
    // count as covering.
    return std::any_of(at == shown.end() ? at : at + 1, shown.end(), [&](unsigned long other) {
        XWindowAttributes area{};
        return XGetWindowAttributes(_display, other, &area) && area.x < ownArea.x + ownArea.width &&
               ownArea.x < area.x + area.width && area.y < ownArea.y + ownArea.height &&
               ownArea.y < area.y + area.height;
    });
}
