#include "host/qt/x11_fresh_ink.h"

#include <xcb/shape.h>

#include <QGuiApplication>
#include <algorithm>

#include "host/qt/xcb_reply.h"

namespace quorvel::host {

namespace {

// Past this many rectangles the shape's own changes grow dear, and the shaped
// window takes the ink over.
constexpr std::size_t kMostRectangles = 2000;

// A PutImage request's fixed part, one unit more for a big request's length field.
constexpr std::uint32_t kPutImageHeaderUnits = 6 + 1;

}  // namespace

X11FreshInk::~X11FreshInk() {
    // Once the application is gone, its connection and the window on it are too.
    if (qGuiApp != nullptr) forget();
}

bool X11FreshInk::accepts(std::size_t count) const {
    return _shown.size() + count <= kMostRectangles;
}

void X11FreshInk::attach(xcb_window_t shaped, QSize size) {
    if (shaped == _shaped && size == _size) return;
    forget();
    _shaped = shaped;
    _size = size;
    const auto attributes = ownedReply(xcb_get_window_attributes_reply(
        _connection, xcb_get_window_attributes(_connection, shaped), nullptr));
    const auto geometry = ownedReply(
        xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, shaped), nullptr));
    // The pixels go up as they are stored: 32 bits, alpha in the top byte.
    if (!attributes || !geometry || geometry->depth != 32 || geometry->width != _size.width() ||
        geometry->height != _size.height()) {
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
    _position = QPoint(geometry->x, geometry->y);
    _pixmap = xcb_generate_id(_connection);
    xcb_create_pixmap(_connection, geometry->depth, _pixmap, shaped, geometry->width,
                      geometry->height);
    _gc = xcb_generate_id(_connection);
    xcb_create_gc(_connection, _gc, _pixmap, 0, nullptr);
    _window = xcb_generate_id(_connection);
    // The shaped window's visual, so that the pixels mean the same (a 30-bit
    // screen's windows with alpha among them); out of the window manager's hands,
    // as the shaped window is.
    const std::uint32_t values[] = {_pixmap, 0, 1, attributes->colormap};
    xcb_create_window(
        _connection, geometry->depth, _window, screen->root, geometry->x, geometry->y,
        geometry->width, geometry->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, attributes->visual,
        XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
        values);
    // Captures that leave the shaped window out leave this one out with it.
    const auto leftOutWith = ownedReply(xcb_intern_atom_reply(
        _connection, xcb_intern_atom(_connection, 0, 25, "_SCREENGRAB_LEFT_OUT_WITH"), nullptr));
    if (leftOutWith) {
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, shaped, leftOutWith->atom,
                            XCB_ATOM_WINDOW, 32, 1, &_window);
    }
    // Clicks go through it: the shaped window, or its input twin, takes them.
    xcb_shape_rectangles(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                         XCB_CLIP_ORDERING_UNSORTED, _window, 0, 0, 0, nullptr);
    xcb_shape_rectangles(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                         XCB_CLIP_ORDERING_UNSORTED, _window, 0, 0, 0, nullptr);
}

void X11FreshInk::moveTo(QPoint position) {
    if (_window == XCB_NONE || position == _position) return;
    _position = position;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(position.x()),
                                    static_cast<std::uint32_t>(position.y())};
    xcb_configure_window(_connection, _window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(_connection);
}

bool X11FreshInk::show(xcb_window_t shaped, const QImage& pixels, const std::vector<QRect>& added,
                       const std::vector<QRect>& repainted) {
    if (_window == XCB_NONE || shaped != _shaped || pixels.size() != _size) return false;
    if (!_mapped) {
        if (added.empty()) return true;
        const std::uint32_t values[] = {shaped, XCB_STACK_MODE_BELOW};
        xcb_configure_window(_connection, _window,
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        xcb_map_window(_connection, _window);
        _mapped = true;
    }
    for (const QRect& rect : added) _bounds |= rect;
    // Only what the window shows: a frame may repaint all of the shaped window.
    std::vector<QRect> painted;
    for (const QRect& rect : repainted) {
        if (const QRect part = rect & _bounds; !part.isEmpty()) painted.push_back(part);
    }
    for (const QRect& rect : painted) _put(pixels, rect);
    if (!added.empty()) {
        std::vector<xcb_rectangle_t> rects;
        rects.reserve(added.size());
        for (const QRect& rect : added) {
            rects.push_back({static_cast<std::int16_t>(rect.x()),
                             static_cast<std::int16_t>(rect.y()),
                             static_cast<std::uint16_t>(rect.width()),
                             static_cast<std::uint16_t>(rect.height())});
        }
        xcb_shape_rectangles(_connection, XCB_SHAPE_SO_UNION, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, _window, 0, 0,
                             static_cast<std::uint32_t>(rects.size()), rects.data());
        _shown.insert(_shown.end(), added.begin(), added.end());
    }
    // What the window showed already shows its new pixels; what it shows anew the
    // server paints from the background as it comes into view.
    for (const QRect& rect : painted) {
        xcb_clear_area(_connection, 0, _window, static_cast<std::int16_t>(rect.x()),
                       static_cast<std::int16_t>(rect.y()),
                       static_cast<std::uint16_t>(rect.width()),
                       static_cast<std::uint16_t>(rect.height()));
    }
    return true;
}

void X11FreshInk::_put(const QImage& pixels, const QRect& area) {
    const std::uint32_t maximumUnits = xcb_get_maximum_request_length(_connection);
    const int rowsPerRequest = std::max<int>(
        1,
        static_cast<int>((std::max(maximumUnits, kPutImageHeaderUnits + 1) - kPutImageHeaderUnits) /
                         static_cast<std::uint32_t>(area.width())));
    std::vector<std::uint8_t> rows;
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * 4;
    for (int top = area.top(); top <= area.bottom(); top += rowsPerRequest) {
        const int height = std::min(rowsPerRequest, area.bottom() + 1 - top);
        rows.resize(rowBytes * height);
        for (int y = 0; y < height; ++y) {
            const uchar* line =
                pixels.constScanLine(top + y) + static_cast<std::size_t>(area.left()) * 4;
            std::copy(line, line + rowBytes, rows.data() + rowBytes * y);
        }
        xcb_put_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, _pixmap, _gc,
                      static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(height),
                      static_cast<std::int16_t>(area.left()), static_cast<std::int16_t>(top), 0, 32,
                      static_cast<std::uint32_t>(rows.size()), rows.data());
    }
}

void X11FreshInk::clear() {
    if (_shown.empty()) return;
    xcb_shape_rectangles(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                         XCB_CLIP_ORDERING_UNSORTED, _window, 0, 0, 0, nullptr);
    _shown.clear();
    _bounds = QRect();
}

void X11FreshInk::forget() {
    if (_window != XCB_NONE) {
        xcb_destroy_window(_connection, _window);
        xcb_free_gc(_connection, _gc);
        xcb_free_pixmap(_connection, _pixmap);
        xcb_flush(_connection);
    }
    _window = _pixmap = _gc = XCB_NONE;
    _shaped = XCB_NONE;
    _size = QSize();
    _mapped = false;
    _shown.clear();
    _bounds = QRect();
}

}  // namespace quorvel::host
