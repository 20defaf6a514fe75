#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "screenroster.h"

namespace quorvel {
namespace screenroster {

// One display as the screenroster library reports it; apart from the shell's
// display record of the same name.
struct DisplayInfo {
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool isPrimary = false;
    double scaleFactor = 1.0;

    static DisplayInfo fromRecord(const display_info_t& record);

    // Field by field; the scale compares as a double, so a NaN is never equal.
    bool operator==(const DisplayInfo&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

}  // namespace screenroster

// The displays of one change, in the library's order.
struct DisplayChangedEvent {
    std::vector<screenroster::DisplayInfo> displays;

    std::string toString() const;
};

}  // namespace quorvel
