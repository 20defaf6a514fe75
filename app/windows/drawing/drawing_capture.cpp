/*
 * Keeps one registry of drawing overlay windows per AnnotationState and composes their annotation
 * layers into a single image placed on the virtual desktop. compose() renders every registered
 * window's layer, trims each to the box of its non-transparent pixels and places it at its
 * display's top-left; composeShown() builds the same picture from each window's cached
 * filed-stroke image when filed strokes are all there is. placedTogether() copies rows byte for
 * byte when no two ink boxes overlap and blends with a QPainter otherwise, setting the result's
 * offset to the top-left of the union so the caller can place it on the desktop.
 */
#include "windows/drawing/drawing_capture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>

#include "base/errors.h"
#include "services/annotation_state.h"
#include "windows/drawing/drawing_image.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel {
namespace {

// A rendered layer, its place on the virtual desktop and the part of it that has
// pixels (layer coordinates).
struct PlacedLayer {
    // The layer's pixels; the copy routines below treat them as four bytes per pixel.
    QImage image;
    // Top-left of the window's display on the virtual desktop, in whole pixels.
    QPoint offset;
    // The inked box in the image's own coordinates; placedInk() moves it onto the desktop.
    QRect ink;

    QRect placedInk() const { return ink.translated(offset); }
};

// Checks every pair once; a single overlapping pair is enough to need blending.
bool disjoint(const std::vector<PlacedLayer>& layers) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        for (std::size_t j = i + 1; j < layers.size(); ++j) {
            if (layers[i].placedInk().intersects(layers[j].placedInk())) return false;
        }
    }
    return true;
}

// Answers without rendering anything: state with strokes, a stroke in progress, images or texts
// counts, and so does any window with an open text field or a picture waiting for its place.
bool somethingDrawn(const AnnotationState& state, const std::vector<DrawingWindow*>& windows) {
    if (state.strokeStore.size() > 0 || state.activeStroke || !state.images.empty() ||
        !state.texts.empty()) {
        return true;
    }
    return std::any_of(windows.begin(), windows.end(), [](DrawingWindow* window) {
        return window->text().inputOpen() || window->images().pendingImagePath().has_value();
    });
}

// Clears the parts of each row that no layer's ink covers.
void clearUncovered(QImage& composed, const std::vector<PlacedLayer>& layers,
                    const QPoint& origin) {
    // Reused for each row to avoid reallocating.
    std::vector<std::pair<int, int>> spans;
    for (int y = 0; y < composed.height(); ++y) {
        spans.clear();
        for (const auto& layer : layers) {
            const QRect area = layer.placedInk().translated(-origin);
            // Spans are half-open, [left, right + 1), since QRect::right() is inclusive.
            if (y >= area.top() && y <= area.bottom())
                spans.emplace_back(area.left(), area.right() + 1);
        }
        // Sorted by left edge, so one sweep with `x` as the end of the covered run finds the gaps;
        // e.g. spans (0,10), (5,20), (30,40) in a 50-wide row zero pixels 20..29 and 40..49.
        std::sort(spans.begin(), spans.end());
        // The composed image is created unfilled, so every pixel no ink copy will write must be
        // zeroed here.
        auto* row = reinterpret_cast<quint32*>(composed.scanLine(y));
        int x = 0;
        for (const auto& [left, right] : spans) {
            if (left > x) std::fill(row + x, row + left, 0u);
            x = std::max(x, right);
        }
        // Clears from the end of the last covered run to the row's end, or the whole row when no
        // layer reaches it.
        std::fill(row + x, row + composed.width(), 0u);
    }
}

// Layers whose inked parts do not overlap: each one's inked rows copied to their
// place, nothing blended; only what no ink covers is cleared.
QImage placedSideBySide(const std::vector<PlacedLayer>& layers, const QRect& covered) {
    // A single layer needs no placing: its inked part is the whole picture.
    if (layers.size() == 1) return layers.front().image.copy(layers.front().ink);
    // Left unfilled on purpose: clearUncovered zeroes what no ink covers and the copies below
    // write the rest.
    QImage composed(covered.size(), QImage::Format_ARGB32_Premultiplied);
    clearUncovered(composed, layers, covered.topLeft());
    for (const auto& layer : layers) {
        // Where the layer's ink lands inside the union box.
        const QPoint place = layer.placedInk().topLeft() - covered.topLeft();
        // Four bytes per pixel, for exactly the ink's width.
        const auto rowBytes = static_cast<std::size_t>(layer.ink.width()) * 4;
        for (int y = 0; y < layer.ink.height(); ++y) {
            // Byte offsets: the destination column and the source's first inked column, each times
            // four.
            std::memcpy(composed.scanLine(place.y() + y) + 4 * static_cast<std::size_t>(place.x()),
                        layer.image.constScanLine(layer.ink.top() + y) +
                            4 * static_cast<std::size_t>(layer.ink.left()),
                        rowBytes);
        }
    }
    return composed;
}

// Overlapping layers are blended source-over in registration order, so a later window's ink lies
// over an earlier one's.
QImage paintedOverEachOther(const std::vector<PlacedLayer>& layers, const QRect& covered) {
    QImage composed(covered.size(), QImage::Format_ARGB32_Premultiplied);
    // Blending needs a transparent start, unlike the side-by-side path.
    composed.fill(Qt::transparent);
    QPainter painter(&composed);
    for (const auto& layer : layers) {
        painter.drawImage(layer.placedInk().topLeft() - covered.topLeft(), layer.image, layer.ink);
    }
    return composed;
}

// Rounds the display's top-left to whole pixels; e.g. (-1920.4, 0.6) becomes (-1920, 1).
QPoint placeOf(DrawingWindow& window) {
    const Point place = window.displayBounds().topLeft();
    return {static_cast<int>(std::lround(place.x)), static_cast<int>(std::lround(place.y))};
}

// One picture of the layers' inked parts, its offset the top-left of their union;
// null without any.
QImage placedTogether(const std::vector<PlacedLayer>& layers) {
    // No inked layer gives a null image.
    if (layers.empty()) return {};
    QRect covered;
    // The union of all ink boxes; its top-left may be negative when a display lies left of or
    // above the primary one.
    for (const auto& layer : layers) covered |= layer.placedInk();
    QImage composed = disjoint(layers) ? placedSideBySide(layers, covered)
                                       : paintedOverEachOther(layers, covered);
    // The offset carries the picture's desktop position to whoever places it.
    composed.setOffset(covered.topLeft());
    return composed;
}

}  // namespace

// One registry for the whole process, created on first use.
std::vector<DrawingCapture::Entry>& DrawingCapture::_entries() {
    static std::vector<Entry> entries;
    return entries;
}

// Keeps registration order, which is the paint order where layers overlap.
std::vector<DrawingWindow*> DrawingCapture::_windowsOf(const AnnotationState& state) {
    std::vector<DrawingWindow*> windows;
    for (const auto& entry : _entries()) {
        if (entry.state == &state) windows.push_back(entry.window);
    }
    return windows;
}

// No check for duplicates: adding a window twice registers it twice.
void DrawingCapture::add(const AnnotationState& state, DrawingWindow& window) {
    _entries().push_back({&state, &window});
}

bool DrawingCapture::showsDrawing(const AnnotationState& state) {
    return somethingDrawn(state, _windowsOf(state));
}

void DrawingCapture::remove(DrawingWindow& window) {
    // Drops every entry of that window, whatever state it was registered with.
    std::erase_if(_entries(), [&window](const Entry& entry) { return entry.window == &window; });
}

QImage DrawingCapture::compose(const AnnotationState& state) {
    const std::vector<DrawingWindow*> windows = _windowsOf(state);
    // A state without overlays has nothing that could render its drawing.
    if (windows.empty()) throw StateError("No drawing overlay is open");
    // Nothing drawn: a null image, no window rendered.
    if (!somethingDrawn(state, windows)) return {};

    std::vector<PlacedLayer> layers;
    // Only the first failure is kept, to be rethrown if no window rendered at all.
    std::exception_ptr firstError;
    bool rendered = false;
    for (DrawingWindow* window : windows) {
        try {
            PlacedLayer layer{window->captureDrawingToImage().convertToFormat(
                                  QImage::Format_ARGB32_Premultiplied),
                              placeOf(*window),
                              {}};
            // Counts as rendered even when its ink turns out empty.
            rendered = true;
            // Physical pixels from here on, whatever the display's scale.
            layer.image.setDevicePixelRatio(1.0);
            layer.ink = inkBounds(layer.image);
            // A transparent layer adds nothing to the union or the picture.
            if (layer.ink.isEmpty()) continue;
            layers.push_back(std::move(layer));
        } catch (...) {
            // An overlay that cannot render leaves its display empty in the picture.
            if (!firstError) firstError = std::current_exception();
        }
    }
    // Reached only when every window threw, so `firstError` is set; a partial failure leaves that
    // display empty instead.
    if (!rendered) std::rethrow_exception(firstError);
    return placedTogether(layers);
}

std::optional<QImage> DrawingCapture::composeShown(const AnnotationState& state) {
    const std::vector<DrawingWindow*> windows = _windowsOf(state);
    // A stroke being drawn, pictures or texts are not in the filed-stroke caches, so the shown
    // frames cannot stand in for a render.
    if (windows.empty() || state.activeStroke || !state.images.empty() || !state.texts.empty()) {
        return std::nullopt;
    }
    std::vector<PlacedLayer> layers;
    for (DrawingWindow* window : windows) {
        const FiledStrokeLayer* strokes = window->shownStrokes();
        // A cache that lags behind, an open text field or a pending picture each send the caller
        // back to compose().
        if (!strokes || window->text().inputOpen() ||
            window->images().pendingImagePath().has_value()) {
            return std::nullopt;
        }
        // Shared with the cache, not copied: only the inked parts are copied below.
        PlacedLayer layer{strokes->image(), placeOf(*window), inkBounds(strokes->image())};
        // Empty layers are dropped as in compose(); with all of them empty the result is a null
        // image.
        if (!layer.ink.isEmpty()) layers.push_back(std::move(layer));
    }
    return placedTogether(layers);
}

// Scans each row from both ends for the first and last pixel whose 32-bit value is not zero; in
// premultiplied format only fully transparent pixels are zero.
QRect DrawingCapture::inkBounds(const QImage& layer) {
    // Sentinels: `top` stays -1 while no inked row has been seen, and `left` starts past the last
    // column so std::min lowers it.
    int top = -1, bottom = -1, left = layer.width(), right = -1;
    for (int y = 0; y < layer.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(layer.constScanLine(y));
        const auto* end = row + layer.width();
        const auto* first = std::find_if(row, end, [](quint32 pixel) { return pixel != 0; });
        if (first == end) continue;
        // The reverse search stops at `first`, which is known to be inked, so it always finds a
        // pixel.
        const auto last =
            std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first + 1),
                         [](quint32 pixel) { return pixel != 0; });
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, static_cast<int>(first - row));
        // last.base() - 1 is the inked pixel itself; e.g. a row 0,5,0,7,0 gives first 1 and last
        // 3.
        right = std::max(right, static_cast<int>(last.base() - 1 - row));
    }
    // QRect's two-point form is inclusive, so a single inked pixel gives a 1x1 box.
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace quorvel
