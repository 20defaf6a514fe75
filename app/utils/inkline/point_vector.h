#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quorvel {

// A 2-D point of the freehand outline that may carry a pen pressure. The
// pressure travels with the point but never changes the outline's geometry.
// The small operations are inline: the outline runs them for every point.
struct PointVector {
    double x = 0.0;
    double y = 0.0;
    std::optional<double> pressure;

    constexpr PointVector() = default;
    constexpr PointVector(double xCoordinate, double yCoordinate,
                          std::optional<double> penPressure = std::nullopt)
        : x(xCoordinate), y(yCoordinate), pressure(penPressure) {}

    // The pressure of a sum is the left operand's, else the right one's.
    PointVector operator+(const PointVector& other) const {
        return {x + other.x, y + other.y, pressure ? pressure : other.pressure};
    }
    // The pressure of a difference is the right operand's, else the left one's.
    PointVector operator-(const PointVector& other) const {
        return {x - other.x, y - other.y, other.pressure ? other.pressure : pressure};
    }
    PointVector operator-() const { return {-x, -y, pressure}; }
    PointVector operator*(double factor) const { return {x * factor, y * factor, pressure}; }

    // Coordinates and pressures equal; no pressure equals no pressure.
    bool operator==(const PointVector& other) const = default;

    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
    double dot(const PointVector& other) const { return x * other.x + y * other.y; }
    double lengthSquared() const { return x * x + y * y; }
    double length() const { return std::sqrt(lengthSquared()); }
    double distanceSquaredTo(const PointVector& other) const {
        const double dx = x - other.x;
        const double dy = y - other.y;
        return dx * dx + dy * dy;
    }
    double distanceTo(const PointVector& other) const {
        return std::sqrt(distanceSquaredTo(other));
    }

    // Divided by its length; the zero vector stays zero.
    PointVector unit() const {
        const double len = length();
        if (len == 0.0) return {0.0, 0.0, pressure};
        return {x / len, y / len, pressure};
    }
    PointVector perpendicular() const { return {y, -x, pressure}; }
    PointVector project(const PointVector& direction, double distance) const {
        return {x + direction.x * distance, y + direction.y * distance, pressure};
    }
    // Rotation by `angle` radians about `center`; the pressure is kept.
    PointVector rotAround(const PointVector& center, double angle) const {
        return rotAround(center, std::cos(angle), std::sin(angle));
    }
    // The same rotation with its cosine and sine already known.
    PointVector rotAround(const PointVector& center, double cosAngle, double sinAngle) const {
        const double dx = x - center.x;
        const double dy = y - center.y;
        return {dx * cosAngle - dy * sinAngle + center.x, dx * sinAngle + dy * cosAngle + center.y,
                pressure};
    }
    PointVector copyWith(std::optional<double> newPressure) const { return {x, y, newPressure}; }

    // When one end is not finite the result is the other end. Pressures are
    // interpolated too (see lerpPressure).
    static PointVector lerp(const PointVector& a, const PointVector& b, double t) {
        if (!a.isFinite()) return b;
        if (!b.isFinite()) return a;
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                lerpPressure(a.pressure, b.pressure, t)};
    }
    // Each end stands in for the other when it has no pressure; none when neither has one.
    static std::optional<double> lerpPressure(const std::optional<double>& a,
                                              const std::optional<double>& b, double t) {
        if (!a && !b) return std::nullopt;
        const double from = a ? *a : *b;
        const double to = b ? *b : *a;
        return from + (to - from) * t;
    }

    // "PointVector(x, y, pressure)".
    std::string toString() const;
};

}  // namespace quorvel

// Hashes the plain offset, so points that differ only in pressure share a bucket.
template <>
struct std::hash<quorvel::PointVector> {
    std::size_t operator()(const quorvel::PointVector& point) const noexcept;
};
