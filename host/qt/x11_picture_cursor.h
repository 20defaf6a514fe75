#pragma once

#include <xcb/xcb.h>

#include <QImage>
#include <QPoint>

namespace quorvel::host {

// An X cursor showing `picture` (any format; its alpha kept) with its hotspot at
// `hotSpot`, in the picture's pixels; XCB_NONE where the server's Render has no
// ARGB32 format to make one from. The caller frees it.
xcb_cursor_t createPictureCursor(xcb_connection_t* connection, const QImage& picture,
                                 QPoint hotSpot);

}  // namespace quorvel::host
