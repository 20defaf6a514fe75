/*
 * Turns window snapshots and stylus samples into the encodable maps sent as window events. Each
 * window event starts from the same identity keys (type, handle, class, title, process and thread)
 * and adds its own: created carries geometry, flags, styles and any parent or owner; moved carries
 * geometry and flags; destroyed carries only a timestamp.
 */
#include "host/window_events.h"

namespace quorvel::host {

namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// The x and y keys come from the rectangle's left and top.
EncodableValue dimensionsMap(const ScreenRect& rect) {
    return EncodableMap{
        {"x", rect.left}, {"y", rect.top}, {"width", rect.width}, {"height", rect.height}};
}

// The keys every window event starts with.
EncodableMap identityKeys(const char* eventType, const WindowSnapshot& window) {
    return EncodableMap{{"eventType", eventType},
                        {"hwnd", std::int64_t{window.hwnd}},
                        {"className", window.className},
                        {"title", window.title},
                        {"processId", std::int64_t{window.processId}},
                        {"threadId", std::int64_t{window.threadId}}};
}

void addGeometryAndFlags(EncodableMap& event, const WindowSnapshot& window) {
    // The dimensions key is left out entirely when the rectangle could not be read, rather than
    // sent as zeros.
    if (window.dimensions) event["dimensions"] = dimensionsMap(*window.dimensions);
    event["isVisible"] = window.isVisible;
    event["isEnabled"] = window.isEnabled;
}

}  // namespace

EncodableValue createdEvent(const WindowSnapshot& window) {
    EncodableMap event = identityKeys("created", window);
    addGeometryAndFlags(event, window);
    event["style"] = std::int64_t{window.style};
    event["exStyle"] = std::int64_t{window.exStyle};
    // parentHwnd and ownerHwnd appear only when the snapshot has them.
    if (window.parent) event["parentHwnd"] = std::int64_t{*window.parent};
    if (window.owner) event["ownerHwnd"] = std::int64_t{*window.owner};
    return event;
}

EncodableValue destroyedEvent(const WindowSnapshot& window, std::int64_t timestampMs) {
    EncodableMap event = identityKeys("destroyed", window);
    event["timestamp"] = std::int64_t{timestampMs};
    return event;
}

EncodableValue movedEvent(const WindowSnapshot& window) {
    EncodableMap event = identityKeys("moved", window);
    addGeometryAndFlags(event, window);
    return event;
}

std::string stylusTargetName(std::int32_t index) {
    // Only index 1 gets a name; any other index, including 0 and negative ones, is numbered, so 3
    // gives window_3.
    return index == 1 ? "secondary" : "window_" + std::to_string(index);
}

EncodableValue stylusEvent(const StylusSample& sample) {
    // Position and pressure stay doubles, while ids, the timestamp and the target handle go as
    // 64-bit integers.
    return EncodableMap{{"type", std::string(name(sample.phase))},
                        {"pointerId", std::int64_t{sample.pointerId}},
                        {"x", sample.x},
                        {"y", sample.y},
                        {"pressure", sample.pressure},
                        {"timestamp", std::int64_t{sample.timestampMs}},
                        {"isInverted", sample.isInverted},
                        {"barrelPressed", sample.barrelPressed},
                        {"targetHwnd", std::int64_t{sample.target}},
                        {"targetWindow", stylusTargetName(sample.targetIndex)}};
}

}  // namespace quorvel::host
