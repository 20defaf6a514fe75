#pragma once

#include <cstdint>

#include "cursorwatch.h"

// A cursorwatch library whose hook the test plays: it has the real exports and
// ring, and these two extra calls.
extern "C" {
// Queues one event as the hook would, with any type code.
CURSORWATCH_API void cursorwatch_fake_queue(std::int32_t type, double x, double y,
                                            std::int32_t button_mask);
}
