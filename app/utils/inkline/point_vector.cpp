/*
 * Text and hashing for PointVector. The hash mixes only x and y, so equal points hash alike while
 * points differing only in pressure collide.
 */
#include "utils/inkline/point_vector.h"

#include "base/hash_combine.h"
#include "base/number_text.h"

namespace quorvel {

std::string PointVector::toString() const {
    return "PointVector(" + formatDouble(x) + ", " + formatDouble(y) + ", " +
           (pressure ? formatDouble(*pressure) : std::string("none")) + ")";
}

}  // namespace quorvel

std::size_t std::hash<quorvel::PointVector>::operator()(
    const quorvel::PointVector& point) const noexcept {
    std::size_t seed = 0;
    quorvel::hashCombine(seed, point.x);
    quorvel::hashCombine(seed, point.y);
    return seed;
}
