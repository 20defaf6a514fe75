/*
 * Builds the immutable option records of the tools. Each copyWith makes a new record from a
 * Changes struct, taking every field that is set and keeping the current value of every field that
 * is not. ToolOptions nests the per-tool records and merges them in the same way, and defaults()
 * assembles the starting set from the colour constants below.
 */
#include "models/tool_options.h"

#include <utility>

namespace quorvel {

namespace {

// Used only by defaults().
constexpr Color kRed{0xFFF44336};
constexpr Color kWhite{0xFFFFFFFF};
constexpr Color kBlack80{0xCC000000};
constexpr Color kYellow40{0x66FFFF00};

}  // namespace

StrokeToolOptions::StrokeToolOptions(StrokePattern pattern, double strokeWidth, Color color,
                                     bool twoSidedArrow)
    : _pattern(pattern), _strokeWidth(strokeWidth), _color(color), _twoSidedArrow(twoSidedArrow) {}

StrokeToolOptions StrokeToolOptions::copyWith(const Changes& changes) const {
    // Arguments must follow the constructor's parameter order. From the default stroke,
    // {.strokeWidth = 8.0} gives solid, 8.0, the same colour and a single head.
    return {changes.pattern.value_or(_pattern), changes.strokeWidth.value_or(_strokeWidth),
            changes.color.value_or(_color), changes.twoSidedArrow.value_or(_twoSidedArrow)};
}

ShapeToolOptions::ShapeToolOptions(ShapeKind shape, ShapeFillStyle fillStyle,
                                   BorderPattern borderPattern, double borderWidth, Color color)
    : _shape(shape),
      _fillStyle(fillStyle),
      _borderPattern(borderPattern),
      _borderWidth(borderWidth),
      _color(color) {}

ShapeToolOptions ShapeToolOptions::copyWith(const Changes& changes) const {
    return {changes.shape.value_or(_shape), changes.fillStyle.value_or(_fillStyle),
            changes.borderPattern.value_or(_borderPattern),
            changes.borderWidth.value_or(_borderWidth), changes.color.value_or(_color)};
}

TextToolOptions::TextToolOptions(double fontSize, Color textColor, Color backgroundColor,
                                 bool isBold)
    : _fontSize(fontSize),
      _textColor(textColor),
      _backgroundColor(backgroundColor),
      _isBold(isBold) {}

TextToolOptions TextToolOptions::copyWith(const Changes& changes) const {
    // fontSize is passed through as given, with no unit conversion here.
    return {changes.fontSize.value_or(_fontSize), changes.textColor.value_or(_textColor),
            changes.backgroundColor.value_or(_backgroundColor), changes.isBold.value_or(_isBold)};
}

HighlightToolOptions::HighlightToolOptions(double strokeWidth, Color color)
    : _strokeWidth(strokeWidth), _color(color) {}

HighlightToolOptions HighlightToolOptions::copyWith(const Changes& changes) const {
    return {changes.strokeWidth.value_or(_strokeWidth), changes.color.value_or(_color)};
}

// Parameters are taken by value and moved into the members.
ToolOptions::ToolOptions(StrokeToolOptions draw, StrokeToolOptions line, ShapeToolOptions shapes,
                         StrokeToolOptions arrows, TextToolOptions text,
                         HighlightToolOptions highlight)
    : _draw(std::move(draw)),
      _line(std::move(line)),
      _shapes(std::move(shapes)),
      _arrows(std::move(arrows)),
      _text(std::move(text)),
      _highlight(std::move(highlight)) {}

ToolOptions ToolOptions::defaults() {
    // One value is copied into draw, line and arrows, so they start equal but can then be changed
    // separately.
    const StrokeToolOptions stroke(StrokePattern::solid, 4.0, kRed, false);
    return {stroke,
            stroke,
            ShapeToolOptions(ShapeKind::square, ShapeFillStyle::stroke, BorderPattern::solid, 4.0,
                             kRed),
            stroke,
            TextToolOptions(16.0, kWhite, kBlack80, false),
            HighlightToolOptions(20.0, kYellow40)};
}

ToolOptions ToolOptions::copyWith(const Changes& changes) const {
    // A set field replaces that tool's whole record. To change one field, pass for example .arrows
    // = options.arrows().copyWith({.twoSidedArrow = true}).
    return {changes.draw.value_or(_draw),     changes.line.value_or(_line),
            changes.shapes.value_or(_shapes), changes.arrows.value_or(_arrows),
            changes.text.value_or(_text),     changes.highlight.value_or(_highlight)};
}

}  // namespace quorvel
