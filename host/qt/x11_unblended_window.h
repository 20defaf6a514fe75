#pragma once

#include <xcb/xcb.h>

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "host/qt/frame_end_probe.h"
#include "host/qt/x11_window_shape.h"

namespace quorvel::host {

// A translucent top-level widget shown with or without blending. Unblended (X11
// without a compositing manager), each frame's pixels are stored at their own
// colour and the window is shaped to them before the frame goes to the server,
// and the application is told through the host's contract; blended, the window is
// whole and stored as Qt stores it, and its shape is kept ready for a stop of the
// compositing manager.
class X11UnblendedWindow {
  public:
    X11UnblendedWindow(QWidget* topLevel, xcb_connection_t* connection);
    ~X11UnblendedWindow();
    X11UnblendedWindow(const X11UnblendedWindow&) = delete;
    X11UnblendedWindow& operator=(const X11UnblendedWindow&) = delete;

    void setUnblended(bool unblended);
    // The window's native id, none before it has one.
    xcb_window_t window() const;
    // The window that must stand just below it, if one is shown.
    xcb_window_t freshInkWindow() const { return _shape.freshInkWindow(); }

  private:
    void _onFrame(const QRegion& area);

    QPointer<QWidget> _topLevel;
    xcb_connection_t* _connection;
    QPointer<FrameEndProbe> _probe;
    X11WindowShape _shape;
    bool _unblended = false;
    // Why the window could not be shaped, once said.
    bool _toldUnshapeable = false;
};

}  // namespace quorvel::host
