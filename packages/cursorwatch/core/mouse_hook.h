#pragma once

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

// Called by the hook for every event it maps: queues it under queue_lock, or
// drops it when the ring is full.
void queueMouseEvent(const mouse_event_t& event) noexcept;

}  // namespace cursorwatch
