/*
 * Routes pen samples to a registered view as synthetic pointer events. Views arrive through
 * setPrimaryView and addOverlayView and leave through removeView; viewFor picks the view, and
 * dispatchStylusEvent keeps the last position of each pen that is down so that a move carries its
 * delta.
 */
#include "services/pointer_dispatch_service.h"

#include <algorithm>
#include <utility>

namespace quorvel {

PointerDispatchService& PointerDispatchService::instance() {
    static PointerDispatchService service;
    return service;
}

void PointerDispatchService::addOverlayView(StylusView& view,
                                            std::optional<std::int64_t> hostWindow) {
    // Erasing first keeps each view listed once and moves a re-registered view to the end, where
    // it becomes the fallback for samples that name no window.
    std::erase(_overlayViews, &view);
    _overlayViews.push_back(&view);
    // A later view for the same window replaces the earlier one.
    if (hostWindow) _overlayViewsByWindow[*hostWindow] = &view;
}

void PointerDispatchService::removeView(StylusView& view) {
    if (_primaryView == &view) _primaryView = nullptr;
    std::erase(_overlayViews, &view);
    std::erase_if(_overlayViewsByWindow, [&](const auto& entry) { return entry.second == &view; });
}

StylusView* PointerDispatchService::viewFor(const StylusPointerEvent& event) const {
    switch (event.targetWindow) {
        case StylusTargetWindow::primary:
            return _primaryView;
        case StylusTargetWindow::secondary:
            // A named window without a registered view drops the sample; the last overlay is used
            // only when no window is named.
            if (event.targetHwnd) {
                const auto view = _overlayViewsByWindow.find(*event.targetHwnd);
                return view == _overlayViewsByWindow.end() ? nullptr : view->second;
            }
            return _overlayViews.empty() ? nullptr : _overlayViews.back();
        case StylusTargetWindow::unknown:
            return nullptr;
    }
    return nullptr;
}

void PointerDispatchService::dispatchStylusEvent(const StylusPointerEvent& event) {
    StylusView* view = viewFor(event);
    // A dropped sample returns before the switch, so it leaves the active pointers as they were.
    if (!view) return;
    const Point position{event.x, event.y};
    SyntheticPointerEvent pointer;
    pointer.pointer = event.pointerId;
    pointer.device = event.pointerId;
    pointer.position = position;
    pointer.timestampMs = event.timestamp;
    switch (event.type) {
        case StylusEventType::down:
            _activePointers[event.pointerId] = position;
            pointer.kind = SyntheticPointerEvent::Kind::down;
            pointer.pressure = event.pressure;
            break;
        case StylusEventType::update: {
            const auto active = _activePointers.find(event.pointerId);
            // A pen that is not down (it never went down, or left) moves nothing.
            if (active == _activePointers.end()) return;
            pointer.kind = SyntheticPointerEvent::Kind::move;
            // Example: a down at (10, 10), then an update at (13, 14), gives delta (3, 4) and
            // stores (13, 14) for the next move.
            pointer.delta = position - std::exchange(active->second, position);
            pointer.pressure = event.pressure;
            break;
        }
        case StylusEventType::up:
            _activePointers.erase(event.pointerId);
            // An up carries no pressure and is dispatched even for a pen that was not down.
            pointer.kind = SyntheticPointerEvent::Kind::up;
            break;
        case StylusEventType::leave:
            _activePointers.erase(event.pointerId);
            return;
        case StylusEventType::hover:
            pointer.kind = SyntheticPointerEvent::Kind::hover;
            pointer.pointer = 0;
            break;
    }
    view->dispatchPointer(pointer);
}

}  // namespace quorvel
