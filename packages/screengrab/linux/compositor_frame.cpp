#include "compositor_frame.h"

#include <poll.h>

#include <chrono>

namespace screengrab {
namespace {

// Only for a compositor that never paints the area: its frames come within
// milliseconds, even on a busy machine far sooner than this.
constexpr std::chrono::milliseconds kSafetyBound{1000};

}  // namespace

CompositorFrame::CompositorFrame(XConnection& connection)
    : _display(connection.display()), _deadline(std::chrono::steady_clock::now() + kSafetyBound) {
    int errorBase = 0;
    if (!XDamageQueryExtension(_display, &_eventBase, &errorBase)) return;
    _damage = XDamageCreate(_display, connection.root(), XDamageReportNonEmpty);
    _painted = XFixesCreateRegion(_display, nullptr, 0);
    // Damage counts from here: a new damage starts with the whole root. A report
    // of what came before may still arrive; what is taken then is the damage
    // itself, gathered since. Dropping reports instead could drop the one of a
    // frame painted right after this, and none would come again.
    XDamageSubtract(_display, _damage, None, None);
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
    while (!covers(area)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            _deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !nextDamage(static_cast<int>(left.count()))) return false;
    }
    return true;
}

bool CompositorFrame::waitUntilRepainted(XserverRegion area) {
    if (_damage == None) return false;
    XFixesSetRegion(_display, _painted, nullptr, 0);
    return waitUntilPainted(area);
}

}  // namespace screengrab
