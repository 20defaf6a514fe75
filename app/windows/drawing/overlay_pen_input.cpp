#include "windows/drawing/overlay_pen_input.h"

#include "windows/drawing/drawing_pointer.h"

namespace quorvel {

OverlayPenInput::OverlayPenInput(StylusEventService& stylusService,
                                 PointerDispatchService& pointerDispatch, DrawingPointer& pointer,
                                 StylusView& view)
    : _pointerDispatch(pointerDispatch), _pointer(pointer), _view(view) {
    _pointerDispatch.addOverlayView(_view);
    _stylusSubscription = stylusService.stylusEvents().listen(
        [this](const StylusPointerEvent& event) { handleStylusEvent(event); });
    stylusService.startListening();
}

OverlayPenInput::~OverlayPenInput() {
    _pointerDispatch.removeView(_view);
}

void OverlayPenInput::setHostWindow(std::int64_t hwnd) {
    _pointerDispatch.addOverlayView(_view, hwnd);
}

void OverlayPenInput::handleStylusEvent(const StylusPointerEvent& event) {
    // Every overlay hears every sample; each takes those of its own window only, so
    // one sample makes one pointer event.
    if (_pointerDispatch.viewFor(event) != &_view) return;
    _pointer.setPenPressure(event.pointerId, event.pressure);
    _pointer.setActivePenPointerId(event.pointerId);
    _pointerDispatch.dispatchStylusEvent(event);
    // After the dispatch, so that the release is handled with the pen's pressure known.
    if (event.type == StylusEventType::up || event.type == StylusEventType::leave) {
        _pointer.forgetPen(event.pointerId);
    }
}

}  // namespace quorvel
