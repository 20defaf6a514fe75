// The library's X connections, kept open for the life of the process and lent to
// one call at a time. Closing a connection frees its records in the extension
// libraries, which other threads may be reading at that very moment (Xext's
// per-display lists are not safe against that), so no connection is ever closed:
// at most as many stay open as calls ever ran at once.
#pragma once

#include <X11/Xlib.h>

namespace screengrab {

// A connection to the server DISPLAY names, for the calling thread alone until it
// is given back; null when the server cannot be reached.
Display* borrowDisplay();
void giveBack(Display* display);

// True once the server has closed the connection (it went away). Reads and drops
// the events that wait on the connection: no connection of the library selects
// any, so only those every client receives arrive.
bool serverGone(Display* display);

}  // namespace screengrab
