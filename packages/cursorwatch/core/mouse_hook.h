#pragma once

#include <cstdint>

#include "event_ring.h"

namespace cursorwatch {

// The platform's system-wide mouse hook, one per process. The exports call the
// first three with queue_lock held, so they must not wait for anything that
// needs that lock.

// Installs the hook and prints its own "[Native]" lines; false when none could be installed.
bool installMouseHook();
bool mouseHookInstalled();
// Takes the hook out of service.
void removeMouseHook();
// Runs after queue_lock is released, following removeMouseHook: waits until the
// hook has queued the events it was still delivering.
void finishMouseHookRemoval();
// Frees what the platform keeps between installations (X11: its connections);
// runs at dispose, after finishMouseHookRemoval.
void releaseMouseHook();

// Called by the hook for every event it maps, with the event's time stamp on the
// platform's millisecond clock: queues it under queue_lock, or drops it when the
// ring is full or the host discarded events up to that time.
void queueMouseEvent(const mouse_event_t& event, std::uint32_t time) noexcept;

}  // namespace cursorwatch
