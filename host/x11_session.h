#pragma once

#include <optional>
#include <string>

namespace quorvel::host {

// The overlays, the hotkeys and the capture are built on X11. Both run before the
// QApplication exists, which would abort inside Qt without its display.

// On a Wayland session, makes Qt use its X11 platform, through XWayland, unless a
// platform other than Wayland's was chosen; returns the line that says so.
std::optional<std::string> preferX11OnWayland();

// Empty when Qt will not need an X display or can open the one it will use;
// otherwise what to tell the user.
std::optional<std::string> x11DisplayProblem();

}  // namespace quorvel::host
