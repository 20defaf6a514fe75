#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QRegion>
#include <vector>

namespace quorvel::host {

// The exposures a window's own shape changes cause, kept from Qt. Each pixel a
// shape change adds is exposed by the X server, though the frame sent right after
// the change already draws it; Qt would send those pixels again, one request a
// rectangle, and without a compositing manager each such request costs the server
// the whole shape. Other exposures pass.
class X11ShapeExposures : public QAbstractNativeEventFilter {
  public:
    X11ShapeExposures();
    ~X11ShapeExposures() override;
    X11ShapeExposures(const X11ShapeExposures&) = delete;
    X11ShapeExposures& operator=(const X11ShapeExposures&) = delete;

    // `added` (the window's pixels) was added to `window`'s shape and is drawn by
    // the frame that follows.
    void expect(xcb_window_t window, const std::vector<QRect>& added);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    xcb_window_t _window = XCB_NONE;
    // What the shape changes not yet exposed added.
    QRegion _added;
};

}  // namespace quorvel::host
