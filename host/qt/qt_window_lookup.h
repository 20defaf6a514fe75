#pragma once

#include <QRect>
#include <Qt>

#include "host/window_backend.h"

class QScreen;
class QWindow;

namespace quorvel::host {

// The top-level window of this process with that native id, or null. Never
// creates a native window for a window that has none.
QWindow* findTopLevelWindow(WindowHandle handle);
WindowHandle handleOf(const QWindow* window);

// Sets or clears one window flag, keeping the QWidget of the window (if any) in
// step without recreating its native window, so its handle stays the same.
void setWindowFlag(QWindow* window, Qt::WindowType flag, bool on);

// Qt keeps each screen's top-left corner in device pixels and scales sizes and
// offsets within the screen by its pixel ratio; these convert both ways.
ScreenRect toNativeRect(const QRect& logical, const QScreen* screen);
ScreenPoint toNativePoint(const QPoint& logical, const QScreen* screen);
QRect toLogicalRect(const ScreenRect& native);

}  // namespace quorvel::host
