/*
 * Answers one overlay's geometry questions from three sources, tried in turn: the service's
 * coordinate system for the registered display id, then the stored display record, then fixed
 * defaults. The service is consulted only once a display id has been registered, so until then
 * every answer comes from the record or the defaults. The cached drawing size matters only when
 * both are absent, and only to displayBounds.
 */
#include "windows/drawing/overlay_coordinates.h"

#include <utility>

#include "services/coordinate_service.h"
#include "services/host_map.h"

namespace quorvel {

OverlayCoordinates::OverlayCoordinates(const CoordinateService& service,
                                       std::optional<DisplayInfo> displayInfo)
    : _service(service), _displayInfo(std::move(displayInfo)) {}

void OverlayCoordinates::setCachedDrawingSize(double width, double height) {
    _cachedDrawingWidth = width;
    _cachedScreenHeight = height;
}

void OverlayCoordinates::clearCachedGeometry() {
    _cachedDrawingWidth.reset();
    _cachedScreenHeight.reset();
}

std::optional<DisplayCoordinateSystem> OverlayCoordinates::coordinateSystem() const {
    if (!_registeredDisplayId) return std::nullopt;
    return _service.getSystem(*_registeredDisplayId);
}

Point OverlayCoordinates::globalOffset() const {
    if (const auto system = coordinateSystem()) return system->virtualOrigin();
    if (_displayInfo) return _displayInfo->bounds.topLeft();
    return {};
}

double OverlayCoordinates::displayScaleFactor() const {
    if (const auto system = coordinateSystem()) return system->scale();
    // 96 DPI counts as scale 1, so a record reporting 144 DPI gives 1.5.
    if (_displayInfo) return _displayInfo->dpiX / 96.0;
    return 1.0;
}

Rect OverlayCoordinates::displayBounds() const {
    if (const auto system = coordinateSystem()) return system->bounds();
    if (_displayInfo) return _displayInfo->bounds;
    // With neither source, the last measured drawing size stands in, or 1920 x 1080 when none was
    // measured or it was cleared.
    return Rect::fromLTWH(0, 0, _cachedDrawingWidth.value_or(kFallbackWidth),
                          _cachedScreenHeight.value_or(kFallbackHeight));
}

Point OverlayCoordinates::localToGlobal(const Point& local) const {
    if (const auto system = coordinateSystem()) return system->logicalToVirtual(local);
    // Scales first, then shifts: local (10, 20) at scale 1.5 with offset (1920, 0) becomes (1935,
    // 30).
    return local * displayScaleFactor() + globalOffset();
}

Point OverlayCoordinates::globalToLocal(const Point& global) const {
    if (const auto system = coordinateSystem()) return system->virtualToLogical(global);
    const Point relative = global - globalOffset();
    const double scale = displayScaleFactor();
    // Undoes the fallback of localToGlobal in reverse order: removes the offset, then divides by
    // the scale.
    return {relative.x / scale, relative.y / scale};
}

std::string OverlayCoordinates::displayIdForIndex(int displayIndex) const {
    if (const auto system = _service.getSystemByIndex(displayIndex)) return system->id();
    if (_displayInfo) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(_displayInfo->id));
        return hex;
    }
    return "display_" + std::to_string(displayIndex);
}

}  // namespace quorvel
