#pragma once

#include <string>

#include "models/geometry.h"

namespace quorvel {

// The corner a window frame's position refers to; the system uses only the top left.
enum class WindowCoordinateOrigin { topLeft };

// "WindowCoordinateOrigin.topLeft".
std::string toString(WindowCoordinateOrigin origin);

// A window rectangle in physical pixels.
struct WindowFrame {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    WindowCoordinateOrigin origin = WindowCoordinateOrigin::topLeft;

    static WindowFrame fromRect(const Rect& rect);
    Rect toRect() const { return Rect::fromLTWH(x, y, width, height); }

    bool operator==(const WindowFrame&) const = default;
    std::string toString() const;
};

}  // namespace quorvel
