#include "host/qt/x11_unblended_window.h"

#include <QBackingStore>
#include <QDebug>
#include <QWindow>
#include <vector>

#include "engine/host_contract.h"
#include "host/host_log.h"
#include "host/qt/straight_colours.h"

namespace quorvel::host {

namespace {

const LogTag log("[WindowManager]");

std::vector<QRect> toDevicePixels(const QRegion& logical, qreal ratio) {
    std::vector<QRect> device;
    for (const QRect& rect : logical) {
        device.push_back(
            QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio)
                .toAlignedRect());
    }
    return device;
}

// The backing store's pixels while the window paints, or why they cannot be shaped.
QImage* pixelsOf(QWidget& topLevel, std::string& whyNot) {
    QBackingStore* store = topLevel.backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) {
        whyNot = "its backing store is not an image";
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied) {
        QString format;
        QDebug(&format).nospace() << image->format();
        whyNot = "its backing store is " + format.toStdString() + " (" +
                 std::to_string(image->depth()) + " bits a pixel), not ARGB32 premultiplied";
        return nullptr;
    }
    return image;
}

}  // namespace

X11UnblendedWindow::X11UnblendedWindow(QWidget* topLevel, xcb_connection_t* connection)
    : _topLevel(topLevel),
      _connection(connection),
      _probe(new FrameEndProbe(topLevel, [this](const QRegion& area) { _onFrame(area); })),
      _shape(connection) {
    // Heard while the probe, and so this, is there.
    if (QWindow* handle = topLevel->windowHandle()) {
        for (auto signal : {&QWindow::xChanged, &QWindow::yChanged}) {
            // Qt keeps a top-level window's position in native pixels.
            QObject::connect(handle, signal, _probe,
                             [this, handle] { _shape.moveTo(handle->geometry().topLeft()); });
        }
        // Its newest ink shows in a window of its own, which must not stay behind.
        QObject::connect(handle, &QWindow::visibleChanged, _probe, [this](bool visible) {
            if (!visible && _unblended) _shape.show(window());
        });
    }
}

X11UnblendedWindow::~X11UnblendedWindow() {
    delete _probe;
}

xcb_window_t X11UnblendedWindow::window() const {
    if (!_topLevel || _topLevel->windowHandle() == nullptr ||
        _topLevel->windowHandle()->handle() == nullptr) {
        return XCB_NONE;
    }
    return static_cast<xcb_window_t>(_topLevel->windowHandle()->winId());
}

void X11UnblendedWindow::setUnblended(bool unblended) {
    if (!_topLevel || unblended == _unblended) return;
    _unblended = unblended;
    contract::publishUnblended(*_topLevel, unblended);
    if (const xcb_window_t native = window(); native != XCB_NONE) {
        // The shape followed the frames while the window was blended: the desktop
        // shows around the drawing at once, not after the repaint below.
        if (unblended) {
            _shape.show(native);
        } else {
            _shape.unshape(native);
        }
    }
    // The whole window is painted for the other way of showing it: shaped anew
    // from every pixel, or stored for blending again.
    _topLevel->update();
}

void X11UnblendedWindow::_onFrame(const QRegion& area) {
    const xcb_window_t native = window();
    if (native == XCB_NONE) return;
    std::string whyNot;
    QImage* pixels = pixelsOf(*_topLevel, whyNot);
    if (pixels == nullptr) {
        if (_unblended && !_toldUnshapeable) {
            _toldUnshapeable = true;
            log.error("Cannot shape \"" + _topLevel->windowTitle().toStdString() +
                      "\" to what it paints without a compositing manager: " + whyNot +
                      "; it shows whole");
        }
        return;
    }
    const std::vector<QRect> repainted = toDevicePixels(area, pixels->devicePixelRatio());
    if (!_unblended) {
        _shape.follow(native, *pixels, repainted);
        return;
    }
    for (const QRect& rect : repainted) storeStraightColours(*pixels, rect);
    _shape.reshape(native, *pixels, repainted);
}

}  // namespace quorvel::host
