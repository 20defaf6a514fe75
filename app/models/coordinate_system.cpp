/*
 * Converts points between one display's three spaces. Physical is logical times pixelRatio, and
 * virtual is local plus the bounds' top-left corner. The composite conversions chain these in a
 * fixed order. For example, with ratio 1.5 and bounds at (1920, 0), logical (100, 40) becomes
 * physical (150, 60) and then virtual (2070, 60). The reverse path returns the same logical point.
 */
#include "models/coordinate_system.h"

#include <cmath>
#include <utility>

#include "base/number_text.h"

namespace quorvel {

namespace {

// Whole pixels for the log line, cut toward zero. A value no display can have
// (not finite or beyond 2^53) prints as it is instead of overflowing the cast.
std::string wholePixels(double value) {
    const double whole = std::trunc(value);
    // The negated test also catches NaN, which fails every comparison, and infinities. 2^53 bounds
    // the doubles whose integer value converts to long long exactly. For example, 1919.7 prints as
    // 1919.
    if (!(std::abs(whole) <= 9007199254740992.0)) return formatDouble(value);
    return std::to_string(static_cast<long long>(whole));
}

}  // namespace

DisplayCoordinateSystem::DisplayCoordinateSystem(std::string id, int index, Rect bounds,
                                                 double scale, double pixelRatio, bool primary)
    : _id(std::move(id)),
      _index(index),
      _bounds(bounds),
      _scale(scale),
      _pixelRatio(pixelRatio),
      _primary(primary) {}

Point DisplayCoordinateSystem::logicalToPhysical(const Point& logical) const {
    return logical * _pixelRatio;
}

Point DisplayCoordinateSystem::physicalToLogical(const Point& physical) const {
    // A ratio of 0 yields infinite or NaN coordinates.
    return {physical.x / _pixelRatio, physical.y / _pixelRatio};
}

Point DisplayCoordinateSystem::localToVirtual(const Point& local) const {
    return local + virtualOrigin();
}

Point DisplayCoordinateSystem::virtualToLocal(const Point& virtualPoint) const {
    return virtualPoint - virtualOrigin();
}

Point DisplayCoordinateSystem::logicalToVirtual(const Point& logical) const {
    // Scaling comes before the shift because the virtual origin is in physical pixels.
    return localToVirtual(logicalToPhysical(logical));
}

Point DisplayCoordinateSystem::virtualToLogical(const Point& virtualPoint) const {
    return physicalToLogical(virtualToLocal(virtualPoint));
}

std::string DisplayCoordinateSystem::toString() const {
    return "DisplayCoordinateSystem[id=" + _id + ", index=" + std::to_string(_index) +
           ", bounds=" + wholePixels(_bounds.width()) + "x" + wholePixels(_bounds.height()) + "@(" +
           wholePixels(_bounds.left) + "," + wholePixels(_bounds.top) +
           "), scale=" + formatDouble(_scale) + ", pixelRatio=" + formatDouble(_pixelRatio) +
           ", primary=" + (_primary ? "true" : "false");
}

}  // namespace quorvel
