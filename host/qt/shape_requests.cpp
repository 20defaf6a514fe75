#include "host/qt/shape_requests.h"

#include <xcb/shape.h>

#include <algorithm>

namespace quorvel::host {

namespace {

// A ShapeRectangles request's fixed part, one unit more for a big request's
// length field; each rectangle takes two.
constexpr std::uint32_t kHeaderUnits = 4 + 1;
constexpr std::uint32_t kUnitsPerRectangle = 2;

}  // namespace

std::vector<ShapeRequest> splitShapeRequests(std::uint8_t operation, std::size_t rectangles,
                                             std::uint32_t maximumRequestUnits) {
    const std::size_t perRequest = std::max<std::size_t>(
        1, (std::max(maximumRequestUnits, kHeaderUnits) - kHeaderUnits) / kUnitsPerRectangle);
    std::vector<ShapeRequest> requests;
    std::size_t first = 0;
    do {
        const std::size_t count = std::min(perRequest, rectangles - first);
        requests.push_back({operation, first, count});
        first += count;
        // What the set made, the later parts add to.
        if (operation == XCB_SHAPE_SO_SET) operation = XCB_SHAPE_SO_UNION;
    } while (first < rectangles);
    return requests;
}

}  // namespace quorvel::host
