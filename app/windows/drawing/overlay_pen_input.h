#pragma once

#include "base/stream.h"
#include "services/pointer_dispatch_service.h"
#include "services/stylus_event_service.h"

namespace quorvel {

class DrawingPointer;

// One overlay's pen input: the host's samples of this overlay's window become
// pointer events of its view, with the pen's pressure recorded for the stroke
// handlers. Listens from construction to destruction.
class OverlayPenInput {
  public:
    OverlayPenInput(StylusEventService& stylusService, PointerDispatchService& pointerDispatch,
                    DrawingPointer& pointer, StylusView& view);
    ~OverlayPenInput();
    OverlayPenInput(const OverlayPenInput&) = delete;
    OverlayPenInput& operator=(const OverlayPenInput&) = delete;

    // The host window of this overlay, once the host has reported it.
    void setHostWindow(std::int64_t hwnd);
    void handleStylusEvent(const StylusPointerEvent& event);

  private:
    PointerDispatchService& _pointerDispatch;
    DrawingPointer& _pointer;
    StylusView& _view;
    Subscription _stylusSubscription;
};

}  // namespace quorvel
