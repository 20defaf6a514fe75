#pragma once

#include <windows.h>

#include "host/window_events.h"

namespace quorvel::host::win32 {

// What the window events say about a native window now.
WindowSnapshot snapshotOf(HWND window);

}  // namespace quorvel::host::win32
