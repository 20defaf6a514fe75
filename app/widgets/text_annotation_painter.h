#pragma once

#include <QFont>
#include <string>
#include <vector>

#include "models/annotation.h"
#include "models/geometry.h"

class QPainter;

namespace quorvel {

// The one font of typed texts: the field, the placed texts and their measurement
// all use it, so that a stored size matches what is shown.
QFont textAnnotationFont(double pixelSize, bool isBold);

// The extent of `text` laid out on one line, without a width limit, in the
// units of `fontSize`.
Size measureTextExtent(const std::string& text, double fontSize, bool isBold);

// The inner margin and corner radius of a text's box, in logical pixels.
inline constexpr double kTextBoxMargin = 4.0;

// Paints the placed texts that meet a display onto a canvas in virtual-desktop
// physical pixels, later ones on top. `fontSize` counts physical pixels, the box's
// margin and corners logical ones (`scale` physical pixels each).
class TextAnnotationPainter {
  public:
    TextAnnotationPainter(const std::vector<TextAnnotation>& texts, Rect displayBounds,
                          double scale)
        : _texts(texts), _displayBounds(displayBounds), _scale(scale) {}

    void paint(QPainter& canvas) const;

  private:
    bool _meetsDisplay(const TextAnnotation& text) const;
    bool _inPaintedArea(const QPainter& canvas, const TextAnnotation& text) const;
    void _paintText(QPainter& canvas, const TextAnnotation& text) const;

    const std::vector<TextAnnotation>& _texts;
    Rect _displayBounds;
    double _scale;
};

}  // namespace quorvel
