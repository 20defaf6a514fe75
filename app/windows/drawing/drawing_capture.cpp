#include "windows/drawing/drawing_capture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "base/errors.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel {
namespace {

struct PlacedLayer {
    QImage image;
    QPoint offset;
};

bool disjoint(const std::vector<PlacedLayer>& layers) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        for (std::size_t j = i + 1; j < layers.size(); ++j) {
            if (QRect(layers[i].offset, layers[i].image.size())
                    .intersects(QRect(layers[j].offset, layers[j].image.size()))) {
                return false;
            }
        }
    }
    return true;
}

// Clears the parts of each row that no layer covers.
void clearUncovered(QImage& composed, const std::vector<PlacedLayer>& layers,
                    const QPoint& origin) {
    std::vector<std::pair<int, int>> spans;
    for (int y = 0; y < composed.height(); ++y) {
        spans.clear();
        for (const auto& layer : layers) {
            const QRect area(layer.offset - origin, layer.image.size());
            if (y >= area.top() && y <= area.bottom())
                spans.emplace_back(area.left(), area.right() + 1);
        }
        std::sort(spans.begin(), spans.end());
        auto* row = reinterpret_cast<quint32*>(composed.scanLine(y));
        int x = 0;
        for (const auto& [left, right] : spans) {
            if (left > x) std::fill(row + x, row + left, 0u);
            x = std::max(x, right);
        }
        std::fill(row + x, row + composed.width(), 0u);
    }
}

// Layers of displays that do not overlap: each one's rows copied to its place,
// nothing blended; only what no display covers is cleared. One layer is the answer
// as it is.
QImage placedSideBySide(std::vector<PlacedLayer> layers, const QRect& covered) {
    if (layers.size() == 1 &&
        layers.front().image.format() == QImage::Format_ARGB32_Premultiplied) {
        return std::move(layers.front().image);
    }
    QImage composed(covered.size(), QImage::Format_ARGB32_Premultiplied);
    clearUncovered(composed, layers, covered.topLeft());
    for (const auto& layer : layers) {
        const QImage rows = layer.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QPoint place = layer.offset - covered.topLeft();
        const auto rowBytes = static_cast<std::size_t>(rows.width()) * 4;
        for (int y = 0; y < rows.height(); ++y) {
            std::memcpy(composed.scanLine(place.y() + y) + 4 * static_cast<std::size_t>(place.x()),
                        rows.constScanLine(y), rowBytes);
        }
    }
    return composed;
}

QImage paintedOverEachOther(const std::vector<PlacedLayer>& layers, const QRect& covered) {
    QImage composed(covered.size(), QImage::Format_ARGB32_Premultiplied);
    composed.fill(Qt::transparent);
    QPainter painter(&composed);
    for (const auto& layer : layers) {
        painter.drawImage(layer.offset - covered.topLeft(), layer.image);
    }
    return composed;
}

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

    QImage composed = disjoint(layers) ? placedSideBySide(std::move(layers), covered)
                                       : paintedOverEachOther(layers, covered);
    composed.setOffset(covered.topLeft());
    return composed;
}

}  // namespace quorvel
