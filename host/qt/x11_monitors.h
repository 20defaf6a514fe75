#pragma once

#include <QString>
#include <optional>

#include "host/window_backend.h"

namespace quorvel::host {

// A display's rectangle as the X server has it now, in root-window pixels, from its
// RandR monitor of that name. Qt's X11 platform can keep a screen's old resolution
// or place after a mode change; the server's list has the new one. Empty off X11,
// without the monitor, or once the server is gone.
std::optional<ScreenRect> x11MonitorBounds(const QString& name);

}  // namespace quorvel::host
