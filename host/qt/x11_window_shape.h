#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QRegion>

class QImage;

namespace quorvel::host {

// A translucent window's bounding shape made of the pixels it paints, for
// desktops without a compositing manager: there the X server would show its
// transparent pixels black, and it shows only what lies inside the shape. Each
// frame's repainted area is shaped anew from its pixels before the frame goes to
// the server, the rest of the shape stays; translucent pixels are stored at their
// own colour, since nothing blends them. Unshaped, the window is whole again.
class X11WindowShape : public QObject {
  public:
    explicit X11WindowShape(QWidget* topLevel);
    ~X11WindowShape() override;
    X11WindowShape(const X11WindowShape&) = delete;
    X11WindowShape& operator=(const X11WindowShape&) = delete;

    void setShaped(bool shaped);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class FrameProbe;

    xcb_window_t _window() const;
    // Called last in each frame that repaints `area` (logical pixels of the window).
    void _reshape(const QRegion& area);

    QPointer<QWidget> _topLevel;
    // The window's topmost child: it paints nothing, and is painted after the rest.
    QPointer<QWidget> _probe;
    xcb_connection_t* _connection = nullptr;
    // The native window the shape was made for: a new one starts unshaped.
    xcb_window_t _shapedWindow = XCB_NONE;
    // The bounding shape as last sent, in device pixels.
    QRegion _shape;
    bool _shaped = false;
};

}  // namespace quorvel::host
