#pragma once

#include <optional>
#include <string>

#include "models/coordinate_system.h"
#include "models/geometry.h"
#include "services/display_info.h"

namespace quorvel {

class CoordinateService;

// Where one overlay sits on the virtual desktop, and the conversions between its
// logical pixels and virtual-desktop physical pixels. It trusts, in this order, the
// coordinate system the service holds for the registered display, the root's
// display record, and last a 1920 x 1080 display at the origin.
class OverlayCoordinates {
  public:
    static constexpr double kFallbackWidth = 1920.0;
    static constexpr double kFallbackHeight = 1080.0;

    OverlayCoordinates(const CoordinateService& service, std::optional<DisplayInfo> displayInfo);

    const std::optional<DisplayInfo>& displayInfo() const { return _displayInfo; }
    void setDisplayInfo(std::optional<DisplayInfo> displayInfo) {
        _displayInfo = std::move(displayInfo);
    }

    const std::optional<std::string>& registeredDisplayId() const { return _registeredDisplayId; }
    void setRegisteredDisplayId(std::string id) { _registeredDisplayId = std::move(id); }

    // The drawing area's logical size as last measured; only the last fallback reads it.
    void setCachedDrawingSize(double width, double height);
    void clearCachedGeometry();

    std::optional<DisplayCoordinateSystem> coordinateSystem() const;
    Point globalOffset() const;
    double displayScaleFactor() const;
    Rect displayBounds() const;
    Point localToGlobal(const Point& local) const;
    Point globalToLocal(const Point& global) const;

    // The id under which the overlay of `displayIndex` registers: the service's id
    // for that index, else "0x" and the record's id in lower-case hex, else
    // "display_" and the index.
    std::string displayIdForIndex(int displayIndex) const;

  private:
    const CoordinateService& _service;
    std::optional<DisplayInfo> _displayInfo;
    std::optional<std::string> _registeredDisplayId;
    std::optional<double> _cachedDrawingWidth;
    std::optional<double> _cachedScreenHeight;
};

}  // namespace quorvel
