// Records the X errors of the library's own connection instead of letting Xlib's
// default handler end the process; errors of every other connection go on to
// the handler that was installed before.
#pragma once

#include <X11/Xlib.h>

namespace keyhook {

class XErrorTrap {
  public:
    // Installs the process-wide handler once and makes `display` the trapped connection.
    static void trap(Display* display);
    // The first error code recorded since the last call, or Success; clears it.
    static int takeError();
};

}  // namespace keyhook
