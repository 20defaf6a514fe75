#include "host/qt/x11_window_shape.h"

#include <xcb/shape.h>

#include "host/qt/shape_requests.h"

namespace quorvel::host {

void X11WindowShape::reshape(xcb_window_t window, const QImage& pixels,
                             const std::vector<QRect>& repainted) {
    std::uint8_t addition = XCB_SHAPE_SO_UNION;
    std::vector<QRect> areas = repainted;
    if (window != _shapedWindow || pixels.size() != _coverage.size()) {
        // Nothing but what is painted from now on: the first change sets the shape.
        _shapedWindow = window;
        _coverage.reset(pixels.size());
        addition = XCB_SHAPE_SO_SET;
        areas = {pixels.rect()};
    }
    ShapeChange change;
    for (const QRect& area : areas) {
        ShapeChange part = _coverage.update(pixels, area);
        change.added.insert(change.added.end(), part.added.begin(), part.added.end());
        change.removed.insert(change.removed.end(), part.removed.begin(), part.removed.end());
    }
    // The parts of several areas are banded each, not together.
    const std::uint8_t ordering =
        areas.size() == 1 ? XCB_CLIP_ORDERING_YX_BANDED : XCB_CLIP_ORDERING_UNSORTED;
    // Only what changes goes to the server: a part taken out and put back would be
    // exposed, and Qt repaints what is exposed.
    if (!change.removed.empty()) _send(window, XCB_SHAPE_SO_SUBTRACT, change.removed, ordering);
    if (!change.added.empty() || addition == XCB_SHAPE_SO_SET) {
        _send(window, addition, change.added, ordering);
    }
    // Before Qt sends the frame: its pixels then land inside the new shape.
    if (!change.added.empty() || !change.removed.empty() || addition == XCB_SHAPE_SO_SET) {
        xcb_flush(_connection);
    }
}

void X11WindowShape::unshape(xcb_window_t window) {
    xcb_shape_mask(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    xcb_flush(_connection);
    _shapedWindow = XCB_NONE;
}

void X11WindowShape::_send(xcb_window_t window, std::uint8_t operation,
                           const std::vector<QRect>& rects, std::uint8_t ordering) {
    std::vector<xcb_rectangle_t> batch;
    for (const ShapeRequest& request :
         splitShapeRequests(operation, rects.size(), xcb_get_maximum_request_length(_connection))) {
        batch.clear();
        for (std::size_t i = request.first; i < request.first + request.count; ++i) {
            const QRect& rect = rects[i];
            batch.push_back({static_cast<std::int16_t>(rect.x()),
                             static_cast<std::int16_t>(rect.y()),
                             static_cast<std::uint16_t>(rect.width()),
                             static_cast<std::uint16_t>(rect.height())});
        }
        xcb_shape_rectangles(_connection, request.operation, XCB_SHAPE_SK_BOUNDING, ordering,
                             window, 0, 0, static_cast<std::uint32_t>(batch.size()), batch.data());
    }
}

}  // namespace quorvel::host
