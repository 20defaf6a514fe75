#pragma once

#include <optional>

#include "models/geometry.h"
#include "models/tool_enums.h"

namespace quorvel {

// The options of the tools that have an options card. Every record is an
// immutable value that is replaced as a whole through `copyWith`, e.g.
// `options.copyWith({.strokeWidth = 8.0})`; a field that a change leaves out
// keeps its value, and no field can be cleared. None of the records defines an
// equality: holders such as an `Observable` then notify on every replacement.

// Options of the draw, line and arrows tools.
class StrokeToolOptions {
  public:
    struct Changes {
        std::optional<StrokePattern> pattern = std::nullopt;
        std::optional<double> strokeWidth = std::nullopt;
        std::optional<Color> color = std::nullopt;
        std::optional<bool> twoSidedArrow = std::nullopt;
    };

    StrokeToolOptions(StrokePattern pattern, double strokeWidth, Color color, bool twoSidedArrow);

    StrokePattern pattern() const { return _pattern; }
    // Width of the strokes made with these options, in physical pixels.
    double strokeWidth() const { return _strokeWidth; }
    Color color() const { return _color; }
    // Read only by the arrows tool: a head at both ends.
    bool twoSidedArrow() const { return _twoSidedArrow; }

    StrokeToolOptions copyWith(const Changes& changes) const;
    // An equal, separate value.
    StrokeToolOptions copyWith() const { return *this; }

  private:
    StrokePattern _pattern;
    double _strokeWidth;
    Color _color;
    bool _twoSidedArrow;
};

class ShapeToolOptions {
  public:
    struct Changes {
        std::optional<ShapeKind> shape = std::nullopt;
        std::optional<ShapeFillStyle> fillStyle = std::nullopt;
        std::optional<BorderPattern> borderPattern = std::nullopt;
        std::optional<double> borderWidth = std::nullopt;
        std::optional<Color> color = std::nullopt;
    };

    ShapeToolOptions(ShapeKind shape, ShapeFillStyle fillStyle, BorderPattern borderPattern,
                     double borderWidth, Color color);

    ShapeKind shape() const { return _shape; }
    ShapeFillStyle fillStyle() const { return _fillStyle; }
    BorderPattern borderPattern() const { return _borderPattern; }
    double borderWidth() const { return _borderWidth; }
    Color color() const { return _color; }

    ShapeToolOptions copyWith(const Changes& changes) const;
    // An equal, separate value.
    ShapeToolOptions copyWith() const { return *this; }

  private:
    ShapeKind _shape;
    ShapeFillStyle _fillStyle;
    BorderPattern _borderPattern;
    double _borderWidth;
    Color _color;
};

class TextToolOptions {
  public:
    struct Changes {
        std::optional<double> fontSize = std::nullopt;
        std::optional<Color> textColor = std::nullopt;
        std::optional<Color> backgroundColor = std::nullopt;
        std::optional<bool> isBold = std::nullopt;
    };

    TextToolOptions(double fontSize, Color textColor, Color backgroundColor, bool isBold);

    // In logical pixels.
    double fontSize() const { return _fontSize; }
    Color textColor() const { return _textColor; }
    Color backgroundColor() const { return _backgroundColor; }
    bool isBold() const { return _isBold; }

    TextToolOptions copyWith(const Changes& changes) const;
    // An equal, separate value.
    TextToolOptions copyWith() const { return *this; }

  private:
    double _fontSize;
    Color _textColor;
    Color _backgroundColor;
    bool _isBold;
};

class HighlightToolOptions {
  public:
    struct Changes {
        std::optional<double> strokeWidth = std::nullopt;
        std::optional<Color> color = std::nullopt;
    };

    HighlightToolOptions(double strokeWidth, Color color);

    double strokeWidth() const { return _strokeWidth; }
    Color color() const { return _color; }

    HighlightToolOptions copyWith(const Changes& changes) const;
    // An equal, separate value.
    HighlightToolOptions copyWith() const { return *this; }

  private:
    double _strokeWidth;
    Color _color;
};

// The options of all six tools; one current value lives in the editing state.
class ToolOptions {
  public:
    struct Changes {
        std::optional<StrokeToolOptions> draw = std::nullopt;
        std::optional<StrokeToolOptions> line = std::nullopt;
        std::optional<ShapeToolOptions> shapes = std::nullopt;
        std::optional<StrokeToolOptions> arrows = std::nullopt;
        std::optional<TextToolOptions> text = std::nullopt;
        std::optional<HighlightToolOptions> highlight = std::nullopt;
    };

    ToolOptions(StrokeToolOptions draw, StrokeToolOptions line, ShapeToolOptions shapes,
                StrokeToolOptions arrows, TextToolOptions text, HighlightToolOptions highlight);

    // What every run starts with: red 4-pixel solid strokes and square outlines,
    // white 16-pixel text on translucent black, a 20-pixel translucent yellow highlighter.
    static ToolOptions defaults();

    const StrokeToolOptions& draw() const { return _draw; }
    const StrokeToolOptions& line() const { return _line; }
    const ShapeToolOptions& shapes() const { return _shapes; }
    const StrokeToolOptions& arrows() const { return _arrows; }
    const TextToolOptions& text() const { return _text; }
    const HighlightToolOptions& highlight() const { return _highlight; }

    ToolOptions copyWith(const Changes& changes) const;
    // An equal, separate value.
    ToolOptions copyWith() const { return *this; }

  private:
    StrokeToolOptions _draw;
    StrokeToolOptions _line;
    ShapeToolOptions _shapes;
    StrokeToolOptions _arrows;
    TextToolOptions _text;
    HighlightToolOptions _highlight;
};

}  // namespace quorvel
