// The window list: top-level client windows front to back, with their title,
// class and the edges of their top-level window (frame included) in root pixels.
#pragma once

#include <optional>
#include <vector>

#include "screengrab.h"
#include "x_connection.h"

namespace screengrab {

std::vector<WindowInfo> listWindows(XConnection& connection);
// Nothing when the window does not exist (or is the root).
std::optional<WindowInfo> describeWindow(XConnection& connection, Window window);

}  // namespace screengrab
