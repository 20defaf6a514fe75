/*
 * Defines the easing functions that options name by pointer. Options compare and hash over the
 * same fields, so equal options always hash alike.
 */
#include "utils/inkline/stroke_options.h"

#include "base/hash_combine.h"

namespace quorvel {

double identityEasing(double t) {
    return t;
}

double easeInOut(double t) {
    // At t = 0.5 this gives 0.75: it rises fast and flattens as t reaches 1.
    return t * (2.0 - t);
}

double easeOutCubic(double t) {
    // At t = 0.5, s is −0.5, giving −0.125 + 1 = 0.875.
    const double s = t - 1.0;
    return s * s * s + 1.0;
}

bool StrokeEndOptions::operator==(const StrokeEndOptions& other) const {
    return taperEnabled == other.taperEnabled && customTaper == other.customTaper &&
           easing == other.easing;
}

bool StrokeOptions::operator==(const StrokeOptions& other) const {
    // thinning, smoothing, streamline, simulatePressure and isComplete are not compared, so
    // options differing only there count as equal.
    return size == other.size && easing == other.easing && start == other.start && end == other.end;
}

}  // namespace quorvel

std::size_t std::hash<quorvel::StrokeEndOptions>::operator()(
    const quorvel::StrokeEndOptions& options) const noexcept {
    std::size_t seed = 0;
    quorvel::hashCombine(seed, options.taperEnabled);
    quorvel::hashCombine(seed, options.customTaper);
    quorvel::hashCombine(seed, options.easing);
    return seed;
}

std::size_t std::hash<quorvel::StrokeOptions>::operator()(
    const quorvel::StrokeOptions& options) const noexcept {
    std::size_t seed = 0;
    quorvel::hashCombine(seed, options.size);
    quorvel::hashCombine(seed, options.easing);
    quorvel::hashCombine(seed, options.start);
    quorvel::hashCombine(seed, options.end);
    return seed;
}
