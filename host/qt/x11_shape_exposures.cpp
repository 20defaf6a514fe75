#include "host/qt/x11_shape_exposures.h"

#include <QCoreApplication>

namespace quorvel::host {

namespace {

// Beyond it the expected area is dropped rather than kept growing: an area added
// where nothing exposes it (under another window) is never consumed.
constexpr int kMostExpectedRects = 256;

}  // namespace

X11ShapeExposures::X11ShapeExposures() {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ShapeExposures::~X11ShapeExposures() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void X11ShapeExposures::expect(xcb_window_t window, const std::vector<QRect>& added) {
    if (window != _window) {
        _window = window;
        _added = QRegion();
    }
    if (static_cast<int>(added.size()) + _added.rectCount() > kMostExpectedRects) {
        _added = QRegion();
        return;
    }
    for (const QRect& rect : added) _added += rect;
}

bool X11ShapeExposures::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (_added.isEmpty() || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_EXPOSE) return false;
    const auto* expose = static_cast<const xcb_expose_event_t*>(message);
    if (expose->window != _window) return false;
    const QRect exposed(expose->x, expose->y, expose->width, expose->height);
    const bool drawn = (QRegion(exposed) - _added).isEmpty();
    // The last exposure of a series: what was added has been exposed.
    if (expose->count == 0) _added = QRegion();
    return drawn;
}

}  // namespace quorvel::host
