// Keeps every top-level window's contents in a pixmap of its own, so that a
// capture can rebuild the screen without the excluded windows: what lies under
// them exists nowhere else once they cover it. A compositing manager does this
// already; on a server without one the library asks for automatic redirection,
// which changes nothing on screen. The redirection must already hold when the
// windows are drawn, so it begins with the first capture_init and lasts as long
// as the process (a redirection ends with the connection that asked for it, which
// stays lent to the keeper).
#pragma once

namespace screengrab {

// Makes sure the redirection is held on the server DISPLAY names; false when it
// cannot be (no Composite extension).
bool keepWindowsRedirected();

}  // namespace screengrab
