/*
 * Paints the dimmed overlays of the capture modes. Each painter turns its selection or hover state
 * into a Dimming, which darkens the canvas outside an area with half-transparent black and frames
 * that area in white and blue. A DimmedBackdrop maps this display's part of a desktop-wide
 * picture, which is drawn under the dimming. Each shouldRepaint compares the inputs of its
 * painting, comparing images by their cache key rather than by their pixels.
 */
#include "widgets/capture_overlay_painters.h"

#include <QPainterPath>
#include <QPen>

namespace quorvel {
namespace {

const QColor kDimming(0, 0, 0, 128);
const QColor kOuterBorder(0xFF, 0xFF, 0xFF);
const QColor kInnerBorder(0x21, 0x96, 0xF3);

QRectF toQt(const Rect& rect) {
    return QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom));
}

// Fills the canvas but `clear` with the dimming, so what lies beneath shows through
// it. One even-odd path rather than four bands: no seam where bands would meet.
void dimAround(QPainter& canvas, const QSizeF& size, const std::optional<Rect>& clear,
               const std::optional<DimmedBackdrop>& backdrop = std::nullopt) {
    QPainterPath path;
    // Odd-even filling makes the second rect a hole in the first, so the clear area stays
    // undimmed.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), size));
    if (clear) path.addRect(toQt(*clear));
    // The backdrop is drawn only where the dimming falls, and is then dimmed along with the rest.
    if (backdrop) {
        canvas.save();
        canvas.setClipPath(path);
        canvas.drawImage(QRectF(QPointF(0, 0), size), backdrop->picture, backdrop->source);
        canvas.restore();
    }
    canvas.fillPath(path, kDimming);
}

void strokeRect(QPainter& canvas, const Rect& rect, const QColor& color, double width) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // Square caps and miter joins keep the frame's corners sharp.
    canvas.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(toQt(rect));
    canvas.restore();
}

// The white frame and the blue frame, `outerGrowth` and `innerGrowth` outside `area`.
void drawBorders(QPainter& canvas, const Rect& area, double outerGrowth, double innerGrowth) {
    // The blue frame is drawn after the white one, so it lies on top where they overlap.
    strokeRect(canvas, area.inflate(outerGrowth), kOuterBorder, 2.0);
    strokeRect(canvas, area.inflate(innerGrowth), kInnerBorder, 1.0);
}

// Strict on every edge: an area that only touches the canvas border does not overlap it.
bool overlapsCanvas(const Rect& area, const QSizeF& size) {
    return area.right > 0 && area.left < size.width() && area.bottom > 0 &&
           area.top < size.height();
}

Point toLocal(const Point& global, const Point& origin, double scale) {
    // Maps a virtual-desktop point into this overlay's logical pixels.
    return {(global.x - origin.x) / scale, (global.y - origin.y) / scale};
}

std::optional<Rect> spanned(const std::optional<Point>& a, const std::optional<Point>& b,
                            const Point& origin, double scale) {
    // Without both ends there is no selection.
    if (!a || !b) return std::nullopt;
    return Rect::fromPoints(toLocal(*a, origin, scale), toLocal(*b, origin, scale));
}

qint64 imageIdentity(const std::optional<QImage>& image) {
    // Pictures are told apart by cache key, with 0 for no picture, so their pixels are never
    // compared.
    return image ? image->cacheKey() : 0;
}

}  // namespace

std::optional<DimmedBackdrop> DimmedBackdrop::of(const std::optional<QImage>& picture,
                                                 const Rect& pictureBounds,
                                                 const Rect& displayBounds) {
    // A width of zero or less would divide by zero or flip the mapping.
    if (!picture || picture->isNull() || pictureBounds.width() <= 0) return std::nullopt;
    // One factor for both axes: the picture's pixels per virtual-desktop pixel.
    const double s = picture->width() / pictureBounds.width();
    return DimmedBackdrop{*picture,
                          QRectF(QPointF((displayBounds.left - pictureBounds.left) * s,
                                         (displayBounds.top - pictureBounds.top) * s),
                                 QPointF((displayBounds.right - pictureBounds.left) * s,
                                         (displayBounds.bottom - pictureBounds.top) * s))};
}

void Dimming::paint(QPainter& canvas, const QSizeF& size,
                    const std::optional<DimmedBackdrop>& backdrop) const {
    switch (kind) {
        case Kind::none:
            return;
        case Kind::whole:
            dimAround(canvas, size, std::nullopt, backdrop);
            return;
        case Kind::around:
            dimAround(canvas, size, area, backdrop);
            // The frames lie 2 and 1 pixels outside the area, or on its edge when framesOutside is
            // false.
            drawBorders(canvas, area, framesOutside ? 2.0 : 0.0, framesOutside ? 1.0 : 0.0);
            return;
    }
}

Dimming ScreenshotModeOverlayPainter::dimming(const QSizeF&) const {
    std::optional<Rect> area = hoveredRect;
    // While dragging, the hovered rect is ignored and the area spans the raw start and end points,
    // without mapping.
    if (isDragging) {
        area.reset();
        if (selectionStart && selectionEnd) area = Rect::fromPoints(*selectionStart, *selectionEnd);
    }
    // With no area, the whole canvas is dimmed.
    if (!area) return {.kind = Dimming::Kind::whole};
    return {.kind = Dimming::Kind::around, .area = *area};
}

void ScreenshotModeOverlayPainter::paint(QPainter& canvas, const QSizeF& size) const {
    // A blended overlay dims with no backdrop; otherwise the selection picture shows under the
    // dimming.
    dimming(size).paint(
        canvas, size,
        blended ? std::nullopt
                : DimmedBackdrop::of(selectionImage, virtualScreenBounds, displayBounds));
}

bool ScreenshotModeOverlayPainter::shouldRepaint(const ScreenshotModeOverlayPainter& old) const {
    return selectionStart != old.selectionStart || selectionEnd != old.selectionEnd ||
           hoveredRect != old.hoveredRect || isDragging != old.isDragging ||
           imageIdentity(selectionImage) != imageIdentity(old.selectionImage) ||
           displayBounds != old.displayBounds || virtualScreenBounds != old.virtualScreenBounds ||
           blended != old.blended;
}

Dimming GlobalSelectionOverlayPainter::dimming(const QSizeF& size) const {
    const auto area = spanned(selectionStart, selectionEnd, displayOrigin, scale);
    // A missing selection, or one off this display, dims the whole canvas; otherwise the frames
    // lie on the selection's edge.
    if (!area || !overlapsCanvas(*area, size)) return {.kind = Dimming::Kind::whole};
    return {.kind = Dimming::Kind::around, .area = *area, .framesOutside = false};
}

bool GlobalSelectionOverlayPainter::shouldRepaint(const GlobalSelectionOverlayPainter& old) const {
    return selectionStart != old.selectionStart || selectionEnd != old.selectionEnd ||
           displayBounds != old.displayBounds || virtualScreenBounds != old.virtualScreenBounds;
}

void RecordingOverlayPainter::paint(QPainter& canvas, const QSizeF& size) const {
    // A blended recording dims around the region without frames; otherwise only the frames are
    // drawn.
    if (blended) {
        dimAround(canvas, size, region);
    } else {
        drawBorders(canvas, region, 2.0, 1.0);
    }
}

bool RecordingOverlayPainter::shouldRepaint(const RecordingOverlayPainter& old) const {
    return region != old.region || blended != old.blended;
}

void ImmediateCaptureOverlayPainter::paint(QPainter& canvas, const QSizeF& size) const {
    // The frozen desktop is drawn first, under the dimming, which then gets no backdrop of its
    // own.
    if (const auto frozen = DimmedBackdrop::of(desktopImage, fullDesktopBounds, displayBounds)) {
        canvas.drawImage(QRectF(QPointF(0, 0), size), frozen->picture, frozen->source);
    }
    dimming(size).paint(canvas, size);
}

Dimming ImmediateCaptureOverlayPainter::dimming(const QSizeF& size) const {
    // A hovered rect takes precedence over the selection; when it is off this canvas it yields a
    // default Dimming.
    if (hoveredRect) {
        if (!overlapsCanvas(*hoveredRect, size)) return {};
        return {.kind = Dimming::Kind::around, .area = *hoveredRect};
    }
    const auto area = spanned(selectionStart, selectionEnd, displayOrigin, scale);
    if (!area) return {};
    // A selection that misses this display dims the whole canvas.
    if (!overlapsCanvas(*area, size)) return {.kind = Dimming::Kind::whole};
    return {.kind = Dimming::Kind::around, .area = *area};
}

bool ImmediateCaptureOverlayPainter::sameBackground(
    const ImmediateCaptureOverlayPainter& other) const {
    // Compares only what the frozen picture depends on, leaving out the selection and the hover.
    return displayBounds == other.displayBounds && fullDesktopBounds == other.fullDesktopBounds &&
           imageIdentity(desktopImage) == imageIdentity(other.desktopImage);
}

bool ImmediateCaptureOverlayPainter::shouldRepaint(
    const ImmediateCaptureOverlayPainter& old) const {
    return selectionStart != old.selectionStart || selectionEnd != old.selectionEnd ||
           displayBounds != old.displayBounds || fullDesktopBounds != old.fullDesktopBounds ||
           imageIdentity(desktopImage) != imageIdentity(old.desktopImage) ||
           hoveredRect != old.hoveredRect;
}

}  // namespace quorvel
