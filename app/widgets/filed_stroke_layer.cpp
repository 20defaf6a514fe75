#include "widgets/filed_stroke_layer.h"

#include "widgets/damage_tiles.h"
#include "widgets/device_image.h"
#include "widgets/device_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// Strict on every edge; a not-a-number comparison counts as meeting.
bool meets(const Rect& bounds, const Rect& display) {
    return !(bounds.right <= display.left) && !(bounds.left >= display.right) &&
           !(bounds.bottom <= display.top) && !(bounds.top >= display.bottom);
}

// The most pixels rasterized at once; a stroke that can touch more is rasterized
// band by band.
constexpr qint64 kScratchPixels = 512 * 512;

// Pixels to rasterize one band of a stroke on, `size` holding at most
// kScratchPixels: a view of memory kept for it. Fresh memory for a stroke that
// spans much of the display would cost more to touch for the first time than
// the rasterizing itself.
QImage scratchImage(QSize size) {
    thread_local std::vector<quint32> kept(kScratchPixels);
    return QImage(reinterpret_cast<uchar*>(kept.data()), size.width(), size.height(),
                  qsizetype{size.width()} * 4, QImage::Format_ARGB32_Premultiplied);
}

// Writes transparent pixels over the canvas's device within each rectangle.
void clearDeviceRects(QPainter& canvas, const std::vector<QRect>& rects) {
    const qreal ratio = canvas.device()->devicePixelRatioF();
    canvas.save();
    canvas.resetTransform();
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : rects) {
        canvas.fillRect(
            QRectF(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio),
            Qt::transparent);
    }
    canvas.restore();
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

FiledStrokeLayer::Entry FiledStrokeLayer::_entryOf(int id, StrokeRef stroke) {
    const QRectF extent = paintedBounds(*stroke);
    return {id, std::move(stroke), extent, {}, {}, false};
}

bool FiledStrokeLayer::_visible(const Entry& entry) const {
    return meets(entry.stroke->bounds(), _look.displayBounds);
}

// Both lists are in id order, which is filing order: one walk finds what came,
// went or changed (a moved stroke keeps its id).
void FiledStrokeLayer::sync(const StrokeList& strokes) {
    // The same list object, alive or not, is the same strokes: lists never change.
    if (!_synced.owner_before(strokes) && !strokes.owner_before(_synced)) return;
    _synced = strokes;
    if (strokes->size() == _entries.size() && _replaceInPlace(*strokes)) return;
    std::vector<Entry> kept;
    kept.reserve(strokes->size());
    auto old = _entries.begin();
    for (const auto& [id, stroke] : *strokes) {
        while (old != _entries.end() && old->id < id) _drop(*old++);
        if (old != _entries.end() && old->id == id) {
            if (old->stroke == stroke) {
                kept.push_back(std::move(*old++));
                continue;
            }
            _drop(*old++);
        }
        kept.push_back(_entryOf(id, stroke));
        _damage.push_back(kept.back().extent);
    }
    while (old != _entries.end()) _drop(*old++);
    _entries = std::move(kept);
}

// The common change of a drag with the move tool: the same ids, some strokes
// replaced. False, with nothing changed, when the ids differ.
bool FiledStrokeLayer::_replaceInPlace(const StrokeEntries& strokes) {
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        if (strokes[i].first != _entries[i].id) return false;
    }
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        if (strokes[i].second == _entries[i].stroke) continue;
        _drop(_entries[i]);
        _entries[i] = _entryOf(strokes[i].first, strokes[i].second);
        _damage.push_back(_entries[i].extent);
    }
    return true;
}

void FiledStrokeLayer::_drop(Entry& entry) {
    _damage.push_back(entry.extent);
    if (entry.painted && !entry.fills.empty()) _gone.push_back(std::move(entry.fills));
}

void FiledStrokeLayer::draw(QPainter& canvas, QSizeF size, const StrokeList& strokes,
                            const FiledStrokeLook& look, const StrokePainter& strokePainter,
                            const std::vector<QRect>& rects) {
    sync(strokes);
    const Surface surface = _surfaceOf(canvas, size);
    const QTransform device = canvas.deviceTransform();
    if (!_hasSurface || !(surface == _surface) || !(look == _look)) {
        _hasSurface = true;
        _surface = surface;
        _look = look;
        _rebuild(device, strokePainter);
        _lastWork = Work::rebuilt;
    } else {
        const bool repaired = _repair(device, strokePainter);
        const bool appended = _paintAppended(device, strokePainter);
        _lastWork = repaired ? Work::repaired : appended ? Work::appended : Work::none;
    }

    if (_image.isNull()) {
        // No stroke has pixels here yet; `replace` still owes the canvas its
        // transparent pixels.
        if (_compositing == Compositing::replace) clearDeviceRects(canvas, rects);
        return;
    }
    drawDeviceImage(canvas, _image, rects,
                    _compositing == Compositing::replace ? QPainter::CompositionMode_Source
                                                         : QPainter::CompositionMode_SourceOver);
}

bool FiledStrokeLayer::shows(const QPainter& canvas, QSizeF size, const StrokeList& strokes,
                             const FiledStrokeLook& look) const {
    const bool sameList = !_synced.owner_before(strokes) && !strokes.owner_before(_synced);
    return _hasSurface && _surfaceOf(canvas, size) == _surface && sameList && look == _look &&
           _gone.empty() && std::all_of(_entries.begin(), _entries.end(), [](const Entry& entry) {
               return entry.painted;
           });
}

// The stroke's areas are filled with opaque white, one at a time, on a scratch
// image of the device pixels it can touch, band by band, in device pixels
// (ratio 1) with the canvas's whole mapping shifted by whole pixels: the numbers
// the canvas itself would rasterize with, so the coverage is the canvas's.
void FiledStrokeLayer::_rasterize(Entry& entry, const QTransform& device,
                                  const StrokePainter& strokePainter) {
    entry.fills.clear();
    entry.pixels = QRect();
    entry.painted = true;
    if (!_visible(entry)) return;
    _makeImage();
    if (_image.isNull()) return;
    const QRectF mapped = device.mapRect(entry.extent).intersected(QRectF(_image.rect()));
    if (mapped.isEmpty()) return;
    const QRect area = mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & _image.rect();
    if (area.isEmpty()) return;

    const StrokeFigure figure = strokePainter.figure(*entry.stroke);
    // The bands do not overlap, so each pixel's coverage comes from one mask of
    // each area, and the masks blend in the areas' order there.
    const int bandHeight = static_cast<int>(std::max<qint64>(1, kScratchPixels / area.width()));
    for (int top = area.top(); top <= area.bottom(); top += bandHeight) {
        const QRect band(area.left(), top, area.width(),
                         std::min(bandHeight, area.bottom() + 1 - top));
        QImage scratch = scratchImage(band.size());
        QPainter layer(&scratch);
        layer.setRenderHints(_surface.hints);
        layer.setWorldTransform(device * QTransform::fromTranslate(-band.x(), -band.y()));
        figure.forEachFill(layer, [&](const QPainterPath& path, const QColor& color) {
            std::memset(scratch.bits(), 0, static_cast<std::size_t>(scratch.sizeInBytes()));
            layer.fillPath(path, Qt::white);
            CoverageMask mask = CoverageMask::fromScratch(scratch, band.topLeft());
            if (mask.isEmpty()) return;
            entry.pixels |= mask.bounds();
            entry.fills.push_back({std::move(mask), premultipliedAsFilled(color)});
        });
    }
}

void FiledStrokeLayer::_rebuild(const QTransform& device, const StrokePainter& strokePainter) {
    _gone.clear();
    // Made by the first stroke that shows: a layer without strokes, as every
    // overlay's is at start-up, neither allocates nor clears a display's pixels.
    _image = QImage();
    for (Entry& entry : _entries) {
        entry.painted = false;
        entry.fills.clear();
    }
    _paintAppended(device, strokePainter);
}

void FiledStrokeLayer::_makeImage() {
    if (!_image.isNull() || _surface.pixels.isEmpty()) return;
    // Zeroed memory is transparent already, and the system hands large blocks out
    // zeroed: only the pages strokes touch are ever written.
    const qsizetype bytesPerLine = qsizetype{_surface.pixels.width()} * 4;
    void* bits = std::calloc(static_cast<std::size_t>(bytesPerLine * _surface.pixels.height()), 1);
    if (bits == nullptr) return;
    _image = QImage(
        static_cast<uchar*>(bits), _surface.pixels.width(), _surface.pixels.height(), bytesPerLine,
        QImage::Format_ARGB32_Premultiplied, [](void* data) { std::free(data); }, bits);
}

// The strokes above the last one the image holds: filed on top since.
std::size_t FiledStrokeLayer::_firstAppended() const {
    std::size_t first = _entries.size();
    while (first > 0 && !_entries[first - 1].painted) --first;
    return first;
}

// The pixels of strokes that went, changed or came back below others are
// cleared and blended again from the masks of every stroke that covers them.
bool FiledStrokeLayer::_repair(const QTransform& device, const StrokePainter& strokePainter) {
    DamageTiles tiles(_image.size());
    for (const auto& fills : _gone) {
        for (const PaintedFill& fill : fills) fill.mask.markIn(tiles);
    }
    _gone.clear();
    const std::size_t below = _firstAppended();
    bool restored = false;
    for (std::size_t i = 0; i < below; ++i) {
        Entry& entry = _entries[i];
        if (entry.painted) continue;
        _rasterize(entry, device, strokePainter);
        for (const PaintedFill& fill : entry.fills) fill.mask.markIn(tiles);
        restored = true;
    }
    if (tiles.isEmpty()) return restored;
    const DevicePixels pixels(_image);
    tiles.clear(pixels);
    const QRect area = tiles.bounds();
    for (std::size_t i = 0; i < below; ++i) {
        const Entry& entry = _entries[i];
        if (!entry.pixels.intersects(area)) continue;
        for (const PaintedFill& fill : entry.fills) fill.mask.blend(pixels, fill.color, tiles);
    }
    return true;
}

bool FiledStrokeLayer::_paintAppended(const QTransform& device,
                                      const StrokePainter& strokePainter) {
    const std::size_t first = _firstAppended();
    if (first == _entries.size()) return false;
    for (std::size_t i = first; i < _entries.size(); ++i) {
        Entry& entry = _entries[i];
        _rasterize(entry, device, strokePainter);
        if (entry.fills.empty()) continue;
        const DevicePixels pixels(_image);
        for (const PaintedFill& fill : entry.fills) fill.mask.blend(pixels, fill.color);
    }
    return true;
}

}  // namespace quorvel
