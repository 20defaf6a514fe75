#include "widgets/filed_stroke_layer.h"

#include "widgets/device_image.h"

#include <cmath>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace quorvel {

namespace {

// Strict on every edge; a not-a-number comparison counts as meeting.
bool meets(const Rect& bounds, const Rect& display) {
    return !(bounds.right <= display.left) && !(bounds.left >= display.right) &&
           !(bounds.bottom <= display.top) && !(bounds.top >= display.bottom);
}

}  // namespace

FiledStrokeLayer::Surface FiledStrokeLayer::_surfaceOf(const QPainter& canvas, QSizeF size) {
    const qreal ratio = canvas.device()->devicePixelRatioF();
    const QTransform t = canvas.deviceTransform();
    return Surface{
        QSize(static_cast<int>(std::ceil(size.width() * ratio)),
              static_cast<int>(std::ceil(size.height() * ratio))),
        ratio,
        {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()},
        canvas.renderHints(),
    };
}

FiledStrokeLayer::Entry FiledStrokeLayer::_entryOf(StrokeRef stroke) {
    const QRectF extent = paintedBounds(*stroke);
    return {std::move(stroke), extent, std::nullopt};
}

bool FiledStrokeLayer::_visible(const Entry& entry) const {
    return meets(entry.stroke->bounds(), _look.displayBounds);
}

void FiledStrokeLayer::sync(const std::vector<StrokeRef>& strokes) {
    std::size_t common = 0;
    const std::size_t shared = std::min(_entries.size(), strokes.size());
    while (common < shared && _entries[common].stroke == strokes[common]) ++common;
    if (common == _entries.size()) {
        // Filed on top: painted over the image at the next draw.
        for (std::size_t i = common; i < strokes.size(); ++i) {
            _entries.push_back(_entryOf(strokes[i]));
            _damage.push_back(_entries.back().extent);
        }
        return;
    }
    std::vector<QRectF> damage;

    // Strokes went, moved or came back below others: everything past the common
    // start is compared by identity (filed strokes never change).
    std::unordered_map<const Stroke*, std::size_t> before;
    before.reserve(_entries.size() - common);
    for (std::size_t i = common; i < _entries.size(); ++i)
        before.emplace(_entries[i].stroke.get(), i);
    std::vector<Entry> rest;
    rest.reserve(strokes.size() - common);
    std::size_t lastKept = common;
    bool keptInOrder = true;
    for (std::size_t i = common; i < strokes.size(); ++i) {
        const auto found = before.find(strokes[i].get());
        if (found == before.end()) {
            rest.push_back(_entryOf(strokes[i]));
            damage.push_back(rest.back().extent);
            continue;
        }
        const std::size_t index = found->second;
        before.erase(found);
        keptInOrder = keptInOrder && index >= lastKept;
        lastKept = index;
        rest.push_back(std::move(_entries[index]));
        // Kept but never painted: the repair paints it.
        if (index >= _paintedCount) damage.push_back(rest.back().extent);
    }
    for (const auto& [stroke, index] : before) damage.push_back(_entries[index].extent);
    _entries.resize(common);
    std::move(rest.begin(), rest.end(), std::back_inserter(_entries));
    if (!keptInOrder) _image = QImage();
    _repairs.insert(_repairs.end(), damage.begin(), damage.end());
    _damage.insert(_damage.end(), damage.begin(), damage.end());
    _paintedCount = _entries.size();
}

void FiledStrokeLayer::draw(QPainter& canvas, QSizeF size, const std::vector<StrokeRef>& strokes,
                            const FiledStrokeLook& look, const StrokePainter& strokePainter,
                            const std::vector<QRect>& rects) {
    sync(strokes);
    const Surface surface = _surfaceOf(canvas, size);
    const QTransform device = canvas.deviceTransform();
    if (_image.isNull() || !(surface == _surface) || !(look == _look)) {
        _surface = surface;
        _look = look;
        for (Entry& entry : _entries) entry.figure.reset();
        _rebuild(device, strokePainter);
        _lastWork = Work::rebuilt;
    } else if (!_repairs.empty()) {
        _repair(device, strokePainter);
        _lastWork = Work::repaired;
    } else if (_paintedCount < _entries.size()) {
        _paintAppended(device, strokePainter);
        _lastWork = Work::appended;
    } else {
        _lastWork = Work::none;
    }
    _repairs.clear();
    _paintedCount = _entries.size();

    drawDeviceImage(canvas, _image, rects,
                    _compositing == Compositing::replace ? QPainter::CompositionMode_Source
                                                         : QPainter::CompositionMode_SourceOver);
}

// The image is painted in device pixels (ratio 1) with the canvas's whole
// mapping as its world transform: the same numbers the canvas itself would use.
void FiledStrokeLayer::_paintEntries(QPainter& layer, const QTransform& device,
                                     const StrokePainter& strokePainter,
                                     const std::function<bool(const Entry&)>& wanted,
                                     std::size_t from) {
    layer.setRenderHints(_surface.hints);
    layer.setWorldTransform(device);
    for (std::size_t i = from; i < _entries.size(); ++i) {
        Entry& entry = _entries[i];
        if (!wanted(entry) || !_visible(entry)) continue;
        if (!entry.figure) entry.figure = strokePainter.figure(*entry.stroke);
        entry.figure->paint(layer);
    }
}

void FiledStrokeLayer::_rebuild(const QTransform& device, const StrokePainter& strokePainter) {
    _image = QImage(_surface.pixels, QImage::Format_ARGB32_Premultiplied);
    _image.fill(Qt::transparent);
    if (_image.isNull()) return;
    QPainter layer(&_image);
    _paintEntries(layer, device, strokePainter, [](const Entry&) { return true; });
}

// Each repaired rectangle is painted on its own small image, which is then
// written over the cache: the rasterizer then works on the pixels of the
// rectangle, not on the whole of every stroke that crosses it. A whole-pixel
// shift of the device does not change how a path is rasterized, so the pixels
// are those of a full repaint.
void FiledStrokeLayer::_repair(const QTransform& device, const StrokePainter& strokePainter) {
    _image.setDevicePixelRatio(1.0);
    const QTransform toDocument = device.inverted();
    QPainter cache(&_image);
    cache.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : _repairRects(device)) {
        QImage scratch(rect.size(), QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        // Every stroke whose box meets the cleared pixels is repainted.
        const QRectF cleared = toDocument.mapRect(QRectF(rect));
        QPainter layer(&scratch);
        _paintEntries(layer, device * QTransform::fromTranslate(-rect.x(), -rect.y()),
                      strokePainter,
                      [&cleared](const Entry& entry) { return entry.extent.intersects(cleared); });
        layer.end();
        cache.drawImage(rect.topLeft(), scratch);
    }
}

// The repaired boxes in device pixels, grown to whole pixels; overlapping ones
// are joined, so no pixel is repainted twice.
std::vector<QRect> FiledStrokeLayer::_repairRects(const QTransform& device) const {
    std::vector<QRect> rects;
    for (const QRectF& box : _repairs) {
        if (box.isEmpty() || !box.isValid()) continue;
        const QRectF mapped = device.mapRect(box).intersected(QRectF(_image.rect()));
        if (mapped.isEmpty()) continue;
        QRect rect = mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & _image.rect();
        for (auto joined = rects.begin(); joined != rects.end();) {
            if (joined->intersects(rect)) {
                rect |= *joined;
                rects.erase(joined);
                joined = rects.begin();
            } else {
                ++joined;
            }
        }
        rects.push_back(rect);
    }
    return rects;
}

void FiledStrokeLayer::_paintAppended(const QTransform& device,
                                      const StrokePainter& strokePainter) {
    _image.setDevicePixelRatio(1.0);
    QPainter layer(&_image);
    _paintEntries(
        layer, device, strokePainter, [](const Entry&) { return true; }, _paintedCount);
}

}  // namespace quorvel
