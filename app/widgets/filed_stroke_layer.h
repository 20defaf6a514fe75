#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QTransform>
#include <array>
#include <functional>
#include <vector>

#include "models/annotation.h"
#include "utils/inkline/stroke_options.h"
#include "widgets/stroke_painter.h"

namespace quorvel {

// Everything that decides how the filed strokes look, compared exactly: the
// strokes by identity (filed strokes never change), the display they are
// clipped to by bounds, the outline's end options and the current fallbacks.
struct FiledStrokeContent {
    std::vector<StrokeRef> strokes;
    Rect displayBounds;
    StrokeEndOptions start;
    StrokeEndOptions end;
    StrokeFallbacks fallbacks;

    bool operator==(const FiledStrokeContent&) const = default;
};

// The filed strokes of one overlay rendered once into an image of the canvas's
// device pixels, so that a frame while drawing costs the active stroke only.
// The image is drawn 1:1 onto the device, which gives the same pixels as
// painting the strokes directly onto a transparent layer. The overlay keeps one
// for its lifetime and hands it to every painter it builds.
class FiledStrokeLayer {
  public:
    using PaintFiled = std::function<void(QPainter&)>;

    // How the image meets the canvas. `over` blends it onto whatever the canvas
    // holds. `replace` writes it over the canvas, transparent where no stroke is:
    // for an annotation layer that is the bottom of its window, which then needs
    // neither a clear before the frame nor a blend of the whole image.
    enum class Compositing { over, replace };

    explicit FiledStrokeLayer(Compositing compositing = Compositing::over)
        : _compositing(compositing) {}

    // Draws the filed strokes onto `canvas` (whose world transform maps document
    // pixels onto the layer of logical size `size`; its window and viewport are
    // the device's own), repainting the image with `paintFiled` first when the
    // content or the canvas's mapping changed.
    void draw(QPainter& canvas, QSizeF size, const FiledStrokeContent& content,
              const PaintFiled& paintFiled);

    // Whether the image was rebuilt by the last draw, for callers that count work.
    bool rebuiltLastDraw() const { return _rebuiltLastDraw; }

  private:
    struct Surface {
        QSize pixels;
        qreal devicePixelRatio = 1.0;
        std::array<qreal, 9> transform{};
        QPainter::RenderHints hints;

        bool operator==(const Surface&) const = default;
    };
    static Surface _surfaceOf(const QPainter& canvas, QSizeF size);

    Compositing _compositing;
    QImage _image;
    FiledStrokeContent _content;
    Surface _surface;
    bool _rebuiltLastDraw = false;
};

}  // namespace quorvel
