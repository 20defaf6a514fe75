#include "windows/drawing/drawing_capture.h"

#include <QPainter>
#include <cmath>
#include <exception>

#include "base/errors.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel {
namespace {

struct PlacedLayer {
    QImage image;
    QPoint offset;
};

}  // namespace

std::vector<DrawingCapture::Entry>& DrawingCapture::_entries() {
    static std::vector<Entry> entries;
    return entries;
}

void DrawingCapture::add(const AnnotationState& state, DrawingWindow& window) {
    _entries().push_back({&state, &window});
}

void DrawingCapture::remove(DrawingWindow& window) {
    std::erase_if(_entries(), [&window](const Entry& entry) { return entry.window == &window; });
}

QImage DrawingCapture::compose(const AnnotationState& state) {
    std::vector<DrawingWindow*> windows;
    for (const auto& entry : _entries()) {
        if (entry.state == &state) windows.push_back(entry.window);
    }
    if (windows.empty()) throw StateError("No drawing overlay is open");

    std::vector<PlacedLayer> layers;
    std::exception_ptr firstError;
    QRect covered;
    for (DrawingWindow* window : windows) {
        try {
            const Point place = window->displayBounds().topLeft();
            PlacedLayer layer{window->captureDrawingToImage(),
                              QPoint(static_cast<int>(std::lround(place.x)),
                                     static_cast<int>(std::lround(place.y)))};
            // Physical pixels from here on, whatever the display's scale.
            layer.image.setDevicePixelRatio(1.0);
            covered |= QRect(layer.offset, layer.image.size());
            layers.push_back(std::move(layer));
        } catch (...) {
            // An overlay that cannot render leaves its display empty in the picture.
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (layers.empty()) std::rethrow_exception(firstError);

    QImage composed(covered.size(), QImage::Format_ARGB32_Premultiplied);
    composed.fill(Qt::transparent);
    {
        QPainter painter(&composed);
        for (const auto& layer : layers) {
            painter.drawImage(layer.offset - covered.topLeft(), layer.image);
        }
    }
    composed.setOffset(covered.topLeft());
    return composed;
}

}  // namespace quorvel
