#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/channels/encodable_value.h"

namespace quorvel {

class HostMap;

// A host window's rectangle in physical pixels.
struct WindowDimensions {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    // Raises TypeError when a key is missing or not an integer.
    static WindowDimensions fromMap(const engine::EncodableMap& map);
    static WindowDimensions fromHostMap(const HostMap& map);

    bool operator==(const WindowDimensions&) const = default;
    std::string toString() const;
};

// One window event of the host: a window created, destroyed or moved.
struct WindowInfo {
    std::int64_t hwnd = 0;
    std::string className;
    std::string title;
    std::optional<WindowDimensions> dimensions;
    std::string eventType = "created";

    // Raises TypeError when a required key is missing or any known key is mistyped;
    // the process and thread ids are required although only their type is checked.
    static WindowInfo fromMap(const engine::EncodableMap& map);

    bool isCreated() const { return eventType == "created"; }
    bool isDestroyed() const { return eventType == "destroyed"; }

    std::string toString() const;
};

}  // namespace quorvel
