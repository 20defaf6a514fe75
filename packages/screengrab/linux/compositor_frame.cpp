#include "compositor_frame.h"

#include <poll.h>

#include <chrono>

namespace screengrab {
namespace {

// Only for a compositor that never paints the area: its frames come within
// milliseconds, even on a busy machine far sooner than this.
constexpr std::chrono::milliseconds kSafetyBound{1000};

}  // namespace

CompositorFrame::CompositorFrame(XConnection& connection) : _display(connection.display()) {
    int errorBase = 0;
    if (!XDamageQueryExtension(_display, &_eventBase, &errorBase)) return;
    _damage = XDamageCreate(_display, connection.root(), XDamageReportNonEmpty);
    _painted = XFixesCreateRegion(_display, nullptr, 0);
    // Damage counts from here: a new damage starts with the whole root.
    XDamageSubtract(_display, _damage, None, None);
    XSync(_display, False);
    XEvent event;
    while (XCheckTypedEvent(_display, _eventBase + XDamageNotify, &event)) {
    }
}

CompositorFrame::~CompositorFrame() {
    if (_damage == None) return;
    XDamageDestroy(_display, _damage);
    XFixesDestroyRegion(_display, _painted);
    XSync(_display, False);
    // The connection goes back to the pool without this object's events.
    XEvent event;
    while (XCheckTypedEvent(_display, _eventBase + XDamageNotify, &event)) {
    }
}

bool CompositorFrame::covers(XserverRegion area) const {
    const XserverRegion rest = XFixesCreateRegion(_display, nullptr, 0);
    XFixesSubtractRegion(_display, rest, area, _painted);
    int count = 0;
    XRectangle bounds{};
    XRectangle* rects = XFixesFetchRegionAndBounds(_display, rest, &count, &bounds);
    if (rects) XFree(rects);
    XFixesDestroyRegion(_display, rest);
    return count == 0;
}

// Takes the damage reported so far into what was painted; false when none came
// within the time.
bool CompositorFrame::nextDamage(int timeoutMs) {
    XEvent event;
    while (!XCheckTypedEvent(_display, _eventBase + XDamageNotify, &event)) {
        pollfd descriptor{ConnectionNumber(_display), POLLIN, 0};
        if (poll(&descriptor, 1, timeoutMs) <= 0) return false;
        // Reads what arrived without blocking.
        XEventsQueued(_display, QueuedAfterReading);
    }
    const XserverRegion parts = XFixesCreateRegion(_display, nullptr, 0);
    XDamageSubtract(_display, _damage, None, parts);
    XFixesUnionRegion(_display, _painted, _painted, parts);
    XFixesDestroyRegion(_display, parts);
    return true;
}

bool CompositorFrame::waitUntilPainted(XserverRegion area) {
    if (_damage == None) return false;
    const auto deadline = std::chrono::steady_clock::now() + kSafetyBound;
    while (!covers(area)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !nextDamage(static_cast<int>(left.count()))) return false;
    }
    return true;
}

}  // namespace screengrab
