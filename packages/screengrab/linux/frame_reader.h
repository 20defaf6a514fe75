// Reads a finished picture out of the server in one request, into memory of the
// calling thread that stays valid until the thread reads its next frame.
#pragma once

#include <X11/Xlib.h>

#include "screengrab.h"
#include "x_connection.h"

namespace screengrab {

// `source` is a 32-bit pixmap; its pixels come back as BGRA rows. Null on failure
// (the thread's error text says why).
CaptureFrame* readFrame(XConnection& connection, Drawable source, int width, int height);

}  // namespace screengrab
