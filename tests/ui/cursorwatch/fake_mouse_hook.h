#pragma once

#include <cstdint>

#include "cursorwatch.h"

// A cursorwatch library whose hook the test plays: it has the real exports and
// ring, and this extra call.
extern "C" {
// Queues one event as the hook would, with any type code, stamped `time`.
CURSORWATCH_API void cursorwatch_fake_queue(std::int32_t type, double x, double y,
                                            std::int32_t button_mask, std::uint32_t time);
}
