#pragma once

#include <optional>
#include <string>

namespace quorvel::host {

// The overlays, the hotkeys and the capture are built on X11. Both run before the
// QApplication exists, which would abort inside Qt without its display.

// On a Wayland session, makes Qt use its X11 platform, through XWayland, unless a
// platform other than Wayland's was chosen; returns the line that says so.
std::optional<std::string> preferX11OnWayland();

// The overlays repaint small parts of large translucent windows many times a
// second. Through shared memory Qt waits for the X server to finish reading one
// frame before it paints the next; sending the few changed pixels over the
// connection costs both sides less. Makes Qt's X11 platform send them so.
void preferImagesOverTheConnection();

// Empty when Qt will not need an X display or can open the one it will use;
// otherwise what to tell the user.
std::optional<std::string> x11DisplayProblem();

}  // namespace quorvel::host
