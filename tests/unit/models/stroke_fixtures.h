/*
 * Builders for the strokes the model tests use: freehand, two-point line, arrow and two-corner
 * shape, all in one fixed colour. Each sets only the fields its kind reads through designated
 * initializers, so every other field keeps its default.
 */
#pragma once

#include <vector>

#include "models/annotation.h"

namespace quorvel::testing {

inline Stroke freehand(std::vector<Point> points, double width = 4.0) {
    // One pressure of 0.5 per point, sized before the points are moved into the stroke.
    std::vector<double> pressures(points.size(), 0.5);
    return {.tool = Tools::draw,
            .color = Color(0xFFF44336),
            .strokeWidth = width,
            .points = std::move(points),
            .pressures = std::move(pressures)};
}

inline Stroke line(Point from, Point to, double width = 4.0) {
    return {.tool = Tools::line,
            .color = Color(0xFFF44336),
            .strokeWidth = width,
            .points = {from, to},
            .pressures = {0.5}};
}

// An arrow is a line with its tool changed. twoSided adds a head at the start as well.
inline Stroke arrow(Point from, Point to, double width, bool twoSided = false) {
    Stroke stroke = line(from, to, width);
    stroke.tool = Tools::arrows;
    stroke.twoSidedArrow = twoSided;
    return stroke;
}

inline Stroke shape(Point start, Point end, double width = 4.0,
                    ShapeKind kind = ShapeKind::square) {
    // A shape has no points; its extent is held only in the start and end corners.
    return {.tool = Tools::shapes,
            .color = Color(0xFFF44336),
            .strokeWidth = width,
            .startPosition = start,
            .endPosition = end,
            .shapeKind = kind,
            .fillStyle = ShapeFillStyle::stroke,
            .borderPattern = BorderPattern::solid};
}

}  // namespace quorvel::testing
