#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::host {

// One ShapeRectangles request of a change too large for one: its operation and
// the part of the rectangles it carries.
struct ShapeRequest {
    std::uint8_t operation;
    std::size_t first;
    std::size_t count;
    bool operator==(const ShapeRequest&) const = default;
};

// Splits an operation on `rectangles` rectangles into requests that each fit in
// `maximumRequestUnits` (the server's limit, in 4-byte units, as xcb reports it).
// A union or a subtraction stays one in every request; a set is a set of the
// first part and a union of the others. No rectangles: one request, which only a
// set needs (it empties the shape).
std::vector<ShapeRequest> splitShapeRequests(std::uint8_t operation, std::size_t rectangles,
                                             std::uint32_t maximumRequestUnits);

}  // namespace quorvel::host
