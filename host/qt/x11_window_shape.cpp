#include "host/qt/x11_window_shape.h"

#include <xcb/shape.h>

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <vector>

#include "engine/host_contract.h"
#include "host/qt/painted_rects.h"

namespace quorvel::host {

namespace {

// Far below the server's request limit, even without big requests.
constexpr std::size_t kRectanglesPerRequest = 8000;

void combine(xcb_connection_t* connection, xcb_window_t window, std::uint8_t operation,
             const std::vector<QRect>& rects) {
    std::vector<xcb_rectangle_t> batch;
    std::size_t next = 0;
    do {
        batch.clear();
        const std::size_t end = std::min(rects.size(), next + kRectanglesPerRequest);
        for (; next < end; ++next) {
            const QRect& rect = rects[next];
            batch.push_back({static_cast<std::int16_t>(rect.x()),
                             static_cast<std::int16_t>(rect.y()),
                             static_cast<std::uint16_t>(rect.width()),
                             static_cast<std::uint16_t>(rect.height())});
        }
        xcb_shape_rectangles(connection, operation, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                             static_cast<std::uint32_t>(batch.size()), batch.data());
        // The requests after the first add to what it made.
        operation = XCB_SHAPE_SO_UNION;
    } while (next < rects.size());
}

// Without a compositor nothing blends: a translucent pixel shows its own colour
// rather than its colour darkened by its alpha, and an edge gets no dark fringe.
void storeStraightColours(QImage& image, const std::vector<QRect>& rects) {
    for (const QRect& rect : rects) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (qAlpha(row[x]) < 255) row[x] = qUnpremultiply(row[x]);
            }
        }
    }
}

std::vector<QRect> toDevicePixels(const QRegion& logical, qreal ratio) {
    std::vector<QRect> device;
    for (const QRect& rect : logical) {
        device.push_back(
            QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio)
                .toAlignedRect());
    }
    return device;
}

// The backing store's pixels while the window paints.
QImage* pixelsOf(QWidget& topLevel) {
    QBackingStore* store = topLevel.backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
}

}  // namespace

class X11WindowShape::FrameProbe : public QWidget {
  public:
    FrameProbe(QWidget* topLevel, std::function<void(const QRegion&)> painted)
        : QWidget(topLevel), _painted(std::move(painted)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(topLevel->rect());
    }

  protected:
    void paintEvent(QPaintEvent* event) override { _painted(event->region()); }

  private:
    std::function<void(const QRegion&)> _painted;
};

X11WindowShape::X11WindowShape(QWidget* topLevel) : _topLevel(topLevel) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() == "xcb" && x11 != nullptr) _connection = x11->connection();
    topLevel->installEventFilter(this);
}

X11WindowShape::~X11WindowShape() {
    if (_topLevel) _topLevel->removeEventFilter(this);
    delete _probe;
}

xcb_window_t X11WindowShape::_window() const {
    if (!_topLevel || _topLevel->windowHandle() == nullptr ||
        _topLevel->windowHandle()->handle() == nullptr) {
        return XCB_NONE;
    }
    return static_cast<xcb_window_t>(_topLevel->windowHandle()->winId());
}

void X11WindowShape::setShaped(bool shaped) {
    if (_connection == nullptr || !_topLevel || shaped == _shaped) return;
    _shaped = shaped;
    _topLevel->setProperty(contract::kUnblendedProperty, shaped);
    if (shaped) {
        _probe = new FrameProbe(_topLevel, [this](const QRegion& area) { _reshape(area); });
        _probe->show();
        _probe->raise();
    } else {
        delete _probe;
        if (const xcb_window_t window = _window(); window != XCB_NONE) {
            xcb_shape_mask(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0,
                           XCB_NONE);
            xcb_flush(_connection);
        }
        _shapedWindow = XCB_NONE;
    }
    // The whole window is painted for the other way of showing it: shaped anew
    // from every pixel, or stored for blending again.
    _topLevel->update();
}

bool X11WindowShape::eventFilter(QObject* watched, QEvent* event) {
    if (_probe && watched == _topLevel) {
        if (event->type() == QEvent::ChildAdded) {
            // The probe stays the last painted: above whatever comes after it.
            _probe->raise();
        } else if (event->type() == QEvent::Resize) {
            _probe->setGeometry(_topLevel->rect());
        }
    }
    return QObject::eventFilter(watched, event);
}

void X11WindowShape::_reshape(const QRegion& area) {
    const xcb_window_t window = _window();
    QImage* pixels = pixelsOf(*_topLevel);
    if (window == XCB_NONE || pixels == nullptr) return;
    std::vector<QRect> repainted = toDevicePixels(area, pixels->devicePixelRatio());
    if (window != _shapedWindow) {
        // A window not shaped yet shows nothing but what is painted from now on.
        _shapedWindow = window;
        _shape = QRegion();
        combine(_connection, window, XCB_SHAPE_SO_SET, {});
        repainted = {pixels->rect()};
    }
    QRegion repaintedArea;
    QRegion painted;
    for (const QRect& rect : repainted) {
        repaintedArea += rect;
        const std::vector<QRect> found = paintedRects(*pixels, rect);
        storeStraightColours(*pixels, found);
        for (const QRect& pixel : found) painted += pixel;
    }
    // Only what changes goes to the server: a part taken out and put back would be
    // exposed, and Qt repaints what is exposed.
    const QRegion before = _shape & repaintedArea;
    const QRegion added = painted - before;
    const QRegion removed = before - painted;
    if (added.isEmpty() && removed.isEmpty()) return;
    if (!removed.isEmpty()) {
        combine(_connection, window, XCB_SHAPE_SO_SUBTRACT, {removed.begin(), removed.end()});
    }
    if (!added.isEmpty()) {
        combine(_connection, window, XCB_SHAPE_SO_UNION, {added.begin(), added.end()});
    }
    _shape = (_shape - removed) | added;
    // Before Qt sends the frame: its pixels then land inside the new shape.
    xcb_flush(_connection);
}

}  // namespace quorvel::host
