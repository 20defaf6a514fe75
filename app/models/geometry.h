#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvel {

// Minimum and maximum that let a not-a-number through whichever side it is on,
// so that a rectangle built from such a coordinate is not a number too.
inline double nanMin(double a, double b) {
    return std::isnan(a) || a < b ? a : b;
}
inline double nanMax(double a, double b) {
    return std::isnan(a) || a > b ? a : b;
}

// Small value types for document geometry. Comparisons are exact on purpose:
// a not-a-number coordinate never equals anything, itself included.

struct Point {
    double x = 0.0;
    double y = 0.0;

    Point operator+(const Point& other) const { return {x + other.x, y + other.y}; }
    Point operator-(const Point& other) const { return {x - other.x, y - other.y}; }
    Point operator*(double factor) const { return {x * factor, y * factor}; }
    bool operator==(const Point&) const = default;

    double dot(const Point& other) const { return x * other.x + y * other.y; }
    double distanceSquared() const { return x * x + y * y; }
    double distance() const { return std::sqrt(x * x + y * y); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
};

struct Size {
    double width = 0.0;
    double height = 0.0;

    bool operator==(const Size&) const = default;
};

// An axis-aligned rectangle by its edges. `contains` is half-open: the left and
// top edges are inside, the right and bottom edges outside.
struct Rect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    static Rect fromLTWH(double left, double top, double width, double height) {
        return {left, top, left + width, top + height};
    }
    static Rect fromOffsetSize(const Point& topLeft, const Size& size) {
        return fromLTWH(topLeft.x, topLeft.y, size.width, size.height);
    }
    // The rectangle spanned by two corners in any order.
    static Rect fromPoints(const Point& a, const Point& b) {
        return {nanMin(a.x, b.x), nanMin(a.y, b.y), nanMax(a.x, b.x), nanMax(a.y, b.y)};
    }
    static Rect fromCenter(const Point& center, double width, double height) {
        return {center.x - width / 2, center.y - height / 2, center.x + width / 2,
                center.y + height / 2};
    }

    bool operator==(const Rect&) const = default;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    Size size() const { return {width(), height()}; }
    Point topLeft() const { return {left, top}; }
    Point topRight() const { return {right, top}; }
    Point bottomLeft() const { return {left, bottom}; }
    Point bottomRight() const { return {right, bottom}; }
    Point center() const { return {left + width() / 2, top + height() / 2}; }

    Rect inflate(double delta) const {
        return {left - delta, top - delta, right + delta, bottom + delta};
    }
    Rect shift(const Point& delta) const {
        return {left + delta.x, top + delta.y, right + delta.x, bottom + delta.y};
    }
    bool contains(const Point& point) const {
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }
    // Edges included.
    bool containsClosed(const Point& point) const {
        return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
    }
    bool isFinite() const {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
               std::isfinite(bottom);
    }
    // The point of the rectangle (edges included) nearest to `point`.
    Point clampPoint(const Point& point) const {
        return {std::max(left, std::min(point.x, right)), std::max(top, std::min(point.y, bottom))};
    }
};

// A 32-bit ARGB colour.
struct Color {
    std::uint32_t argb = 0;

    constexpr Color() = default;
    constexpr explicit Color(std::uint32_t value) : argb(value) {}

    constexpr int alpha() const { return static_cast<int>((argb >> 24) & 0xFF); }
    constexpr int red() const { return static_cast<int>((argb >> 16) & 0xFF); }
    constexpr int green() const { return static_cast<int>((argb >> 8) & 0xFF); }
    constexpr int blue() const { return static_cast<int>(argb & 0xFF); }
    constexpr bool operator==(const Color&) const = default;
};

}  // namespace quorvel
