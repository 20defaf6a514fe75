#pragma once

#include <array>
#include <string_view>

#include "base/enum_names.h"

namespace quorvel {

// The enum's index is used only inside the process, never stored or sent.
enum class Tools {
    cursor,
    draw,
    line,
    shapes,
    arrows,
    erase,
    move,
    text,
    hightlight,  // spelled so on purpose: the name shows in log lines
    images,
    screenshot,
};

enum class ShapeKind { square, circle, star, diamond };
enum class ShapeFillStyle { fill, stroke };
enum class StrokePattern { solid, dashed };
enum class BorderPattern { solid, dashed };

// The system-wide hotkey ids 1 to 5 select these in this order.
enum class ScreenshotMode {
    fullscreen,
    cropped,
    videoRecording,
    repeatLastRegion,
    immediateCapture
};

// Their printed names (see base/enum_names.h).
template <>
struct EnumNames<Tools> {
    static constexpr std::string_view type = "Tools";
    static constexpr std::array<std::string_view, 11> values = {
        "cursor", "draw", "line",       "shapes", "arrows",     "erase",
        "move",   "text", "hightlight", "images", "screenshot",
    };
};

template <>
struct EnumNames<ShapeKind> {
    static constexpr std::string_view type = "ShapeKind";
    static constexpr std::array<std::string_view, 4> values = {"square", "circle", "star",
                                                               "diamond"};
};

template <>
struct EnumNames<ShapeFillStyle> {
    static constexpr std::string_view type = "ShapeFillStyle";
    static constexpr std::array<std::string_view, 2> values = {"fill", "stroke"};
};

template <>
struct EnumNames<StrokePattern> {
    static constexpr std::string_view type = "StrokePattern";
    static constexpr std::array<std::string_view, 2> values = {"solid", "dashed"};
};

template <>
struct EnumNames<BorderPattern> {
    static constexpr std::string_view type = "BorderPattern";
    static constexpr std::array<std::string_view, 2> values = {"solid", "dashed"};
};

template <>
struct EnumNames<ScreenshotMode> {
    static constexpr std::string_view type = "ScreenshotMode";
    static constexpr std::array<std::string_view, 5> values = {
        "fullscreen", "cropped", "videoRecording", "repeatLastRegion", "immediateCapture",
    };
};

}  // namespace quorvel
