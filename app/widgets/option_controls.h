#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QString>
#include <functional>
#include <optional>

#include "models/geometry.h"
#include "models/tool_enums.h"

namespace quorvel {

// The label of a group of the options card: upper-cased, small and secondary.
class SectionLabel : public QLabel {
    Q_OBJECT

  public:
    SectionLabel(const QString& text, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A glyph in front of a chip's label.
enum class ChipGlyph { none, square, circle, star, diamond };

ChipGlyph glyphOf(ShapeKind shape);

// A rounded choice of the options card: filled with the accent while selected.
// Shape chips (with a glyph) never set their label bold.
class ChoiceChip : public QAbstractButton {
    Q_OBJECT

  public:
    ChoiceChip(const QString& label, bool selected, QWidget* parent,
               ChipGlyph glyph = ChipGlyph::none);

    bool selected() const { return _selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont _labelFont() const;

    bool _selected;
    ChipGlyph _glyph;
};

// The swatches of the palettes differ in the ring of an unselected swatch and in the
// check mark's colour.
enum class PaletteKind { stroke, shape, text, background, highlight };

// A round colour swatch of a palette, 24 × 24; a tap writes its colour.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kSize = 24;

    ColorSwatch(Color color, PaletteKind palette, bool selected, QWidget* parent);

    Color color() const { return _color; }
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    // The check mark's colour: black on a light colour (and always in the highlight
    // palette), white on a dark one.
    QColor checkColor() const;
    QSize sizeHint() const override { return {kSize, kSize}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Color _color;
    PaletteKind _palette;
    bool _selected;
};

// The swatch of the transparent background: a red diagonal on white, and a check
// mark while selected. Its swatch repaints it only when the selection changes.
class TransparentColorPainter {
  public:
    explicit TransparentColorPainter(bool isSelected) : _isSelected(isSelected) {}

    void paint(QPainter& painter, QSizeF size) const;

  private:
    bool _isSelected;
};

// The relative luminance of a colour by the WCAG definition, alpha ignored.
double relativeLuminance(Color color);

}  // namespace quorvel
