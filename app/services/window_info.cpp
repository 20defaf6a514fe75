/*
 * Decodes the host's window-event maps into WindowInfo and WindowDimensions, and formats both as
 * text. All reads go through HostMap's typed getters. WindowInfo::fromMap reads the required
 * handle, class name and title, and an optional nested dimensions map. It reads the event type,
 * which defaults to "created", and then checks the types of the host keys that the struct does not
 * keep.
 */
#include "services/window_info.h"

#include "services/host_map.h"

namespace quorvel {

namespace {

// Host values that must keep their type although the application does not use them.
void checkUnusedKeys(const HostMap& map) {
    for (const char* key : {"style", "exStyle", "parentHwnd", "ownerHwnd", "timestamp"}) {
        // The value is thrown away; the call matters only for what HostMap does with a key of the
        // wrong type.
        map.optionalInt(key);
    }
    for (const char* key : {"isVisible", "isEnabled"}) map.optionalBool(key, false);
    // Unlike the keys above, these two must be present, so an event without them fails to decode.
    for (const char* key : {"processId", "threadId"}) map.requiredInt(key);
}

}  // namespace

WindowDimensions WindowDimensions::fromMap(const engine::EncodableMap& map) {
    return fromHostMap(HostMap(map));
}

WindowDimensions WindowDimensions::fromHostMap(const HostMap& map) {
    // Each of the four keys is required, so a partial map fails as a whole.
    return {map.requiredInt("x"), map.requiredInt("y"), map.requiredInt("width"),
            map.requiredInt("height")};
}

std::string WindowDimensions::toString() const {
    return "WindowDimensions(x: " + std::to_string(x) + ", y: " + std::to_string(y) +
           ", width: " + std::to_string(width) + ", height: " + std::to_string(height) + ")";
}

WindowInfo WindowInfo::fromMap(const engine::EncodableMap& map) {
    const HostMap host(map);
    WindowInfo info;
    info.hwnd = host.requiredInt("hwnd");
    info.className = host.requiredString("className");
    info.title = host.requiredString("title");
    // Without a "dimensions" key the field stays empty. A present map missing any of its four keys
    // fails the whole event.
    if (const auto dimensions = host.optionalMap("dimensions")) {
        info.dimensions = WindowDimensions::fromHostMap(*dimensions);
    }
    info.eventType = host.optionalString("eventType").value_or("created");
    // Runs last, so a missing required field is reported before any problem with these keys.
    checkUnusedKeys(host);
    return info;
}

std::string WindowInfo::toString() const {
    return "WindowInfo(hwnd: " + handleText(hwnd) + ", className: " + className +
           ", title: " + title + ", eventType: " + eventType + ")";
}

}  // namespace quorvel
