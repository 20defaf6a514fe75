#include "host/qt/x11_window_shape.h"

#include <xcb/shape.h>

#include <QGuiApplication>

#include "host/qt/shape_requests.h"

namespace quorvel::host {

namespace {

// On each change of a shaped window's shape the X server works out whether the
// window is in view by testing the shape's rectangles one by one against the
// window's clip until it has met one inside and one outside: a shape wholly in view
// is tested whole, each test a search of the clip, which for a page of handwriting
// (tens of thousands of rectangles) took most of the server's time. This rectangle,
// just above the window, where the server cuts the shape away, comes first and is
// outside: the test ends at the next one.
const QRect kVisibilityStop(0, -1, 1, 1);

}  // namespace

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

std::optional<ShapeChange> X11WindowShape::_cover(xcb_window_t window, const QImage& pixels,
                                                  const std::vector<QRect>& repainted) {
    if (window != _followedWindow || pixels.size() != _coverage.size()) {
        _followedWindow = window;
        _coverage.reset(pixels.size());
        _coverage.update(pixels, pixels.rect());
        _draftCurrent = false;
        _fresh.forget();
        return std::nullopt;
    }
    ShapeChange change;
    for (const QRect& area : repainted) {
        ShapeChange part = _coverage.update(pixels, area);
        change.added.insert(change.added.end(), part.added.begin(), part.added.end());
        change.removed.insert(change.removed.end(), part.removed.begin(), part.removed.end());
    }
    return change;
}

void X11WindowShape::follow(xcb_window_t window, const QImage& pixels,
                            const std::vector<QRect>& repainted) {
    const std::optional<ShapeChange> change = _cover(window, pixels, repainted);
    if (!change || !change->added.empty() || !change->removed.empty()) _draftCurrent = false;
}

void X11WindowShape::reshape(xcb_window_t window, const QImage& pixels,
                             const std::vector<QRect>& repainted) {
    const std::optional<ShapeChange> change = _cover(window, pixels, repainted);
    if (!_draftCurrent) {
        show(window);
        return;
    }
    if (change->removed.empty()) {
        if (change->added.empty() && _fresh.shown().empty()) return;
        // A frame that only adds ink shows it below the window, with no change to
        // the window's own shape.
        if (_fresh.accepts(change->added.size()) &&
            _fresh.show(window, pixels, change->added, repainted)) {
            return;
        }
    }
    // The parts of several areas are banded each, not together.
    const std::uint8_t ordering =
        repainted.size() == 1 ? XCB_CLIP_ORDERING_YX_BANDED : XCB_CLIP_ORDERING_UNSORTED;
    const xcb_window_t draft = _draftWindow();
    _foldFreshIntoDraft();
    if (!change->removed.empty()) _send(draft, XCB_SHAPE_SO_SUBTRACT, change->removed, ordering);
    if (!change->added.empty()) _send(draft, XCB_SHAPE_SO_UNION, change->added, ordering);
    _takeDraft(window);
    _fresh.clear();
}

void X11WindowShape::_foldFreshIntoDraft() {
    // Added frame after frame: banded each, not together.
    if (!_fresh.shown().empty()) {
        _send(_draftWindow(), XCB_SHAPE_SO_UNION, _fresh.shown(), XCB_CLIP_ORDERING_UNSORTED);
    }
}

void X11WindowShape::show(xcb_window_t window) {
    if (window != _followedWindow) return;
    if (!_draftCurrent) {
        // Nothing but what is painted, outside the window the stop: the changes of
        // later frames leave it there.
        std::vector<QRect> shape{kVisibilityStop};
        const std::vector<QRect> covered = _coverage.covered();
        shape.insert(shape.end(), covered.begin(), covered.end());
        _send(_draftWindow(), XCB_SHAPE_SO_SET, shape, XCB_CLIP_ORDERING_YX_BANDED);
        _draftCurrent = true;
    } else {
        _foldFreshIntoDraft();
    }
    _takeDraft(window);
    _fresh.clear();
    // Made once the window is shaped, when it no longer waits for its shape: with a
    // compositing manager it is not needed.
    _fresh.attach(window, _coverage.size());
}

void X11WindowShape::_takeDraft(xcb_window_t window) {
    xcb_shape_combine(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_BOUNDING,
                      window, 0, 0, _draftWindow());
    // Before Qt sends the frame: its pixels then land inside the new shape.
    xcb_flush(_connection);
}

void X11WindowShape::unshape(xcb_window_t window) {
    _foldFreshIntoDraft();
    _fresh.forget();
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
