/*
 * Moves the booked steps into one queued call on the delivery object and leaves the list empty for
 * new bookings.
 */
#include "windows/drawing/frame_callbacks.h"

#include <utility>

namespace quorvel {

void FrameCallbacks::frameDone() {
    if (_booked.empty()) return;
    QMetaObject::invokeMethod(
        &_delivery,
        [steps = std::exchange(_booked, {})] {
            for (const auto& step : steps) step();
        },
        Qt::QueuedConnection);
}

}  // namespace quorvel
