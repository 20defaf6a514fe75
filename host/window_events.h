#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.h"
#include "engine/channels/encodable_value.h"
#include "host/window_backend.h"

namespace quorvel::host {

// What the host knows of one window when it reports it. Handles, styles and
// process and thread ids travel as 64-bit integers, the rectangle as 32-bit ones.
struct WindowSnapshot {
    WindowHandle hwnd = 0;
    std::string className = "Unknown";
    std::string title;
    std::optional<ScreenRect> dimensions;
    std::int64_t style = 0;
    std::int64_t exStyle = 0;
    std::optional<WindowHandle> parent;
    std::optional<WindowHandle> owner;
    std::int64_t processId = 0;
    std::int64_t threadId = 0;
    bool isVisible = false;
    bool isEnabled = true;
};

engine::EncodableValue createdEvent(const WindowSnapshot& window);
engine::EncodableValue destroyedEvent(const WindowSnapshot& window, std::int64_t timestampMs);
engine::EncodableValue movedEvent(const WindowSnapshot& window);

enum class StylusPhase { down, update, up, leave, hover };

}  // namespace quorvel::host

namespace quorvel {

// The phase's name is the stylus event's "type".
template <>
struct EnumNames<host::StylusPhase> {
    static constexpr std::string_view type = "StylusPhase";
    static constexpr std::array<std::string_view, 5> values = {"down", "update", "up", "leave",
                                                               "hover"};
};

}  // namespace quorvel

namespace quorvel::host {

// One pen sample on an overlay; the position is in physical pixels of the
// overlay's client area.
struct StylusSample {
    StylusPhase phase = StylusPhase::update;
    std::int64_t pointerId = 0;
    double x = 0;
    double y = 0;
    double pressure = 0;  // 0..1
    std::int64_t timestampMs = 0;
    bool isInverted = false;
    bool barrelPressed = false;
    WindowHandle target = 0;
    std::int32_t targetIndex = 0;  // the target's index among the tracked windows
};

// "secondary" for the window of index 1, "window_<n>" for later ones.
std::string stylusTargetName(std::int32_t index);
engine::EncodableValue stylusEvent(const StylusSample& sample);

}  // namespace quorvel::host
