#include "host/qt/x11_window_shape.h"

#include <xcb/shape.h>

#include <QGuiApplication>

#include "host/qt/shape_requests.h"

namespace quorvel::host {

X11WindowShape::~X11WindowShape() {
    // Once the application is gone, its connection and the draft on it are too.
    if (_draft == XCB_NONE || qGuiApp == nullptr) return;
    xcb_destroy_window(_connection, _draft);
    xcb_flush(_connection);
}

xcb_window_t X11WindowShape::_draftWindow() {
    if (_draft == XCB_NONE) {
        _draft = xcb_generate_id(_connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        // Never mapped: its shape costs the server no revalidation.
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, _draft, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    return _draft;
}

bool X11WindowShape::follow(xcb_window_t window, const QImage& pixels,
                            const std::vector<QRect>& repainted) {
    std::uint8_t addition = XCB_SHAPE_SO_UNION;
    std::vector<QRect> areas = repainted;
    if (window != _followedWindow || pixels.size() != _coverage.size()) {
        // Nothing but what is painted from now on: the first change sets the shape.
        _followedWindow = window;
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
    if (change.added.empty() && change.removed.empty() && addition != XCB_SHAPE_SO_SET) {
        return false;
    }
    // The parts of several areas are banded each, not together.
    const std::uint8_t ordering =
        areas.size() == 1 ? XCB_CLIP_ORDERING_YX_BANDED : XCB_CLIP_ORDERING_UNSORTED;
    const xcb_window_t draft = _draftWindow();
    if (!change.removed.empty()) _send(draft, XCB_SHAPE_SO_SUBTRACT, change.removed, ordering);
    if (!change.added.empty() || addition == XCB_SHAPE_SO_SET) {
        _send(draft, addition, change.added, ordering);
    }
    return true;
}

void X11WindowShape::apply(xcb_window_t window) {
    if (window != _followedWindow) return;
    xcb_shape_combine(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_BOUNDING,
                      window, 0, 0, _draftWindow());
    // Before Qt sends the frame: its pixels then land inside the new shape.
    xcb_flush(_connection);
}

void X11WindowShape::unshape(xcb_window_t window) {
    xcb_shape_mask(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    xcb_flush(_connection);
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
