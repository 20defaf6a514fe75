// Records the X errors of the native libraries' own connections instead of
// letting Xlib's default handler end the process; errors of every other
// connection go on to the handler that was installed before. Several libraries
// of one process each trap their own connection.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

class XErrorTrap {
  public:
    // Installs the process-wide handler once and records the errors of `display`
    // from now on. False when every slot is taken.
    static bool trap(Display* display);
    // Before the connection closes: its errors are no longer recorded.
    static void release(Display* display);
    // The first error code recorded on `display` since the last call, or Success;
    // clears it. Call it on the thread that uses the connection.
    static int takeError(Display* display);
};

}  // namespace x11
