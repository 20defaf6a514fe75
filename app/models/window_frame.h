#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/enum_names.h"
#include "models/geometry.h"

namespace quorvel {

// The corner a window frame's position refers to; the system uses only the top left.
enum class WindowCoordinateOrigin { topLeft };

template <>
struct EnumNames<WindowCoordinateOrigin> {
    static constexpr std::string_view type = "WindowCoordinateOrigin";
    static constexpr std::array<std::string_view, 1> values = {"topLeft"};
};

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
