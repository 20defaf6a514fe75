/*
 * Builds a DisplayInfo from one entry of the host's display list and turns displays and rectangles
 * into log text.
 */
#include "services/display_info.h"

#include "base/number_text.h"
#include "services/host_map.h"

namespace quorvel {

namespace {

Rect readRect(const HostMap& map, const std::string& prefix) {
    // Each rectangle is four required numbers under the prefix, such as boundsLeft, boundsTop,
    // boundsWidth and boundsHeight, read as left, top, width and height.
    return Rect::fromLTWH(map.requiredNumber(prefix + "Left"), map.requiredNumber(prefix + "Top"),
                          map.requiredNumber(prefix + "Width"),
                          map.requiredNumber(prefix + "Height"));
}

}  // namespace

DisplayInfo DisplayInfo::fromMap(const engine::EncodableMap& map) {
    const HostMap host(map);
    DisplayInfo display;
    display.id = host.requiredInt("id");
    display.bounds = readRect(host, "bounds");
    display.workArea = readRect(host, "workArea");
    display.dpiX = host.requiredNumber("dpiX");
    display.dpiY = host.requiredNumber("dpiY");
    // Only isPrimary and deviceName may be absent: a missing flag means not primary, and a missing
    // name stays unset.
    display.isPrimary = host.optionalBool("isPrimary", false);
    display.deviceName = host.optionalString("deviceName");
    return display;
}

std::string DisplayInfo::toString() const {
    return "DisplayInfo(id: " + handleText(id) + ", bounds: " + rectText(bounds) +
           ", workArea: " + rectText(workArea) + ", dpi: " + formatDouble(dpiX) + "x" +
           formatDouble(dpiY) + ", isPrimary: " + (isPrimary ? "true" : "false") +
           ", deviceName: " + deviceName.value_or("null") + ")";
}

std::string rectText(const Rect& rect) {
    return "Rect.fromLTRB(" + formatDouble(rect.left) + ", " + formatDouble(rect.top) + ", " +
           formatDouble(rect.right) + ", " + formatDouble(rect.bottom) + ")";
}

}  // namespace quorvel
