#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace quorvel {

// An easing maps 0..1 onto 0..1. Easings are plain functions so that options
// holding them compare and hash by which function they name.
using Easing = double (*)(double);

double identityEasing(double t);
// t·(2 − t)
double easeInOut(double t);
// (t − 1)³ + 1
double easeOutCubic(double t);

// How one end of a freehand stroke is finished.
struct StrokeEndOptions {
    bool cap = true;
    bool taperEnabled = false;
    // Taper length; none means the larger of the stroke's size and length.
    std::optional<double> customTaper = 0.0;
    Easing easing = identityEasing;

    // Compares `taperEnabled`, `customTaper` and `easing`; `cap` is left out.
    bool operator==(const StrokeEndOptions& other) const;
};

// The options of the freehand outline. The outline reads `size`, `thinning`,
// `smoothing`, `easing`, `start`, `end` and `isComplete`; the streamline is the
// one this system uses everywhere (0.5) and pressure is never simulated.
struct StrokeOptions {
    double size = 16.0;
    double thinning = 0.7;
    double smoothing = 0.5;
    double streamline = 0.5;
    Easing easing = identityEasing;
    bool simulatePressure = false;
    StrokeEndOptions start;
    StrokeEndOptions end;
    bool isComplete = false;

    // Compares `size`, `easing`, `start` and `end`: the other fields are the same
    // everywhere in this system, and the painter repaints only when these change.
    bool operator==(const StrokeOptions& other) const;
};

}  // namespace quorvel

// Both hashes cover exactly the fields their equality compares, so equal
// options always hash alike.
template <>
struct std::hash<quorvel::StrokeEndOptions> {
    std::size_t operator()(const quorvel::StrokeEndOptions& options) const noexcept;
};

template <>
struct std::hash<quorvel::StrokeOptions> {
    std::size_t operator()(const quorvel::StrokeOptions& options) const noexcept;
};
