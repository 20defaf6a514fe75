#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QTransform>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "models/annotation.h"
#include "utils/inkline/stroke_options.h"
#include "widgets/coverage_mask.h"
#include "widgets/stroke_painter.h"

namespace quorvel {

// Everything but the strokes that decides how the filed strokes look: the
// display they are clipped to by bounds, the outline's end options and the
// current fallbacks. A change repaints the whole layer.
struct FiledStrokeLook {
    Rect displayBounds;
    StrokeEndOptions start;
    StrokeEndOptions end;
    StrokeFallbacks fallbacks;

    bool operator==(const FiledStrokeLook&) const = default;
};

// The filed strokes of one overlay rendered into an image of the canvas's device
// pixels, so that a frame while drawing costs the active stroke only. The image
// is drawn 1:1 onto the device, which gives the same pixels as painting the
// strokes directly onto a transparent layer. The overlay keeps one for its
// lifetime and hands it to every painter it builds.
//
// Each stroke is rasterized once, at its first painting, into coverage masks of
// the areas it fills, and the image is composed from them. A change of the
// strokes is applied to the image, not by repainting it whole: strokes filed on
// top are blended over it, and a removed, moved or restored stroke clears the
// pixels it covered before and after and blends there, oldest first, the masks
// of the strokes that cover them, which rasterizes nothing again. Blending a
// mask gives the pixels of filling its area, so the result is that of a full
// repaint. Only a change of the display, the scale or the look repaints
// everything.
class FiledStrokeLayer {
  public:
    // How the image meets the canvas. `over` blends it onto whatever the canvas
    // holds. `replace` writes it over the canvas, transparent where no stroke is:
    // for an annotation layer that is the bottom of its window, which then needs
    // neither a clear before the frame nor a blend of the whole image.
    enum class Compositing { over, replace };

    explicit FiledStrokeLayer(Compositing compositing = Compositing::over)
        : _compositing(compositing) {}

    // Takes the store's strokes in filing order. Cheap when the list is the one
    // of the last call.
    void sync(const StrokeList& strokes);
    // The boxes (document pixels) whose pixels changed since the last call: those
    // of the strokes that came, went or moved, whichever sync or draw saw them
    // first, so a frame that happens to paint before the overlay asks for its
    // repaint takes nothing away from it.
    std::vector<QRectF> takeDamage() { return std::exchange(_damage, {}); }

    // Draws the filed strokes onto `canvas` (whose world transform maps document
    // pixels onto the layer of logical size `size`) within `rects` (device
    // pixels), bringing the image up to date with `strokePainter` (which paints
    // as `look` says) first. `strokes` is synced as by sync().
    void draw(QPainter& canvas, QSizeF size, const StrokeList& strokes, const FiledStrokeLook& look,
              const StrokePainter& strokePainter, const std::vector<QRect>& rects);

    // Whether the image is what draw() onto `canvas` (of logical `size`) would
    // make of `strokes` with `look`, as the last draw left it: the same surface and
    // nothing filed, removed or changed since, so a capture can take it as it is.
    bool shows(const QPainter& canvas, QSizeF size, const StrokeList& strokes,
               const FiledStrokeLook& look) const;
    // The device pixels of the filed strokes; null while none shows. Shared, not
    // copied: the next change detaches it from whoever holds it.
    const QImage& image() const { return _image; }

    // What the last draw had to do, for callers that count work.
    enum class Work { none, appended, repaired, rebuilt };
    Work lastWork() const { return _lastWork; }
    bool rebuiltLastDraw() const { return _lastWork == Work::rebuilt; }

  private:
    // One area a stroke fills, as it lies on the image.
    struct PaintedFill {
        CoverageMask mask;
        QRgb color;
    };
    struct Entry {
        int id;
        StrokeRef stroke;
        QRectF extent;
        // Built at the stroke's first painting on the current surface with the
        // current look; none where it shows nothing.
        std::vector<PaintedFill> fills;
        QRect pixels;
        // Whether the image holds the stroke (or the stroke shows nothing there).
        bool painted = false;
    };
    struct Surface {
        QSize pixels;
        qreal devicePixelRatio = 1.0;
        std::array<qreal, 9> transform{};
        QPainter::RenderHints hints;

        bool operator==(const Surface&) const = default;
    };
    static Surface _surfaceOf(const QPainter& canvas, QSizeF size);
    static Entry _entryOf(int id, StrokeRef stroke);
    bool _replaceInPlace(const StrokeEntries& strokes);
    void _drop(Entry& entry);
    bool _visible(const Entry& entry) const;
    void _rasterize(Entry& entry, const QTransform& device, const StrokePainter& strokePainter);
    std::size_t _firstAppended() const;
    void _rebuild(const QTransform& device, const StrokePainter& strokePainter);
    // The image of the surface's pixels, all transparent, unless it exists already.
    void _makeImage();
    bool _repair(const QTransform& device, const StrokePainter& strokePainter);
    bool _paintAppended(const QTransform& device, const StrokePainter& strokePainter);

    Compositing _compositing;
    // Null until a stroke shows on the current surface.
    QImage _image;
    FiledStrokeLook _look;
    Surface _surface;
    bool _hasSurface = false;
    // The list last synced, not kept alive: only its identity counts.
    std::weak_ptr<const StrokeEntries> _synced;
    std::vector<Entry> _entries;
    // The areas of strokes that went or changed while the image held them.
    std::vector<std::vector<PaintedFill>> _gone;
    // Boxes in document pixels whose pixels changed, not yet taken.
    std::vector<QRectF> _damage;
    Work _lastWork = Work::none;
};

}  // namespace quorvel
