#pragma once

#include <string>

namespace quorvel::host {

// The end of the X server as the host meets it. Qt's X11 platform answers a
// broken connection by calling exit on the UI thread, and Xlib's default answer
// ends the process from whichever thread noticed it while other threads run on.
// Once this is called, the program instead says once that it lost its display,
// whichever connection met the loss first, and ends with kDisplayLostExitCode:
// by its orderly quit, or at once when the UI thread met the loss on an Xlib
// connection, which is not safe to use again. The native libraries' own
// connections end their threads quietly. Call it on the UI thread once the
// QApplication runs on the X11 platform; it lasts as long as the process.
void quitInOrderOnX11DisplayLoss();

constexpr int kDisplayLostExitCode = 1;

// What the user reads when the display named `display` is lost.
std::string x11DisplayLossMessage(const std::string& display);

}  // namespace quorvel::host
