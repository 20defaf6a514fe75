#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.h"
#include "engine/channels/encodable_value.h"
#include "models/geometry.h"

namespace quorvel {

// One display as the host's display list reports it.
struct DisplayInfo {
    // The host's monitor handle.
    std::int64_t id = 0;
    // Virtual-desktop physical pixels.
    Rect bounds;
    Rect workArea;
    double dpiX = 96.0;
    double dpiY = 96.0;
    bool isPrimary = false;
    std::optional<std::string> deviceName;

    // Raises TypeError when a required key is missing or mistyped.
    static DisplayInfo fromMap(const engine::EncodableMap& map);

    // A display is known by its handle alone: the other fields change while it stays
    // the same display.
    bool operator==(const DisplayInfo& other) const { return id == other.id; }

    std::string toString() const;
};

// What changed about one display between two refreshes of the display list.
enum class DisplayChangeType { added, removed, geometryChanged, dpiChanged, primaryChanged };

// Printed "DisplayChangeType.added" and so on.
template <>
struct EnumNames<DisplayChangeType> {
    static constexpr std::string_view type = "DisplayChangeType";
    static constexpr std::array<std::string_view, 5> values = {
        "added", "removed", "geometryChanged", "dpiChanged", "primaryChanged",
    };
};

// "Rect.fromLTRB(0.0, 0.0, 1920.0, 1080.0)".
std::string rectText(const Rect& rect);

}  // namespace quorvel
