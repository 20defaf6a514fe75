#pragma once

#include <string>

#include "models/geometry.h"

namespace quorvel {

// One display and the conversions between its three coordinate spaces: the
// overlay's logical pixels, the display's own physical pixels (from its
// top-left corner) and virtual-desktop physical pixels, where the document lives.
class DisplayCoordinateSystem {
  public:
    DisplayCoordinateSystem(std::string id, int index, Rect bounds, double scale, double pixelRatio,
                            bool primary);

    // "0x" and the monitor handle in hexadecimal.
    const std::string& id() const { return _id; }
    // Position in the host's display list, from 0.
    int index() const { return _index; }
    // The display in virtual-desktop physical pixels.
    const Rect& bounds() const { return _bounds; }
    // Horizontal DPI / 96.
    double scale() const { return _scale; }
    // Logical-to-physical ratio of the conversions (also horizontal DPI / 96).
    double pixelRatio() const { return _pixelRatio; }
    bool primary() const { return _primary; }

    Point virtualOrigin() const { return _bounds.topLeft(); }

    Point logicalToPhysical(const Point& logical) const;
    Point physicalToLogical(const Point& physical) const;
    Point localToVirtual(const Point& local) const;
    Point virtualToLocal(const Point& virtualPoint) const;
    Point logicalToVirtual(const Point& logical) const;
    Point virtualToLogical(const Point& virtualPoint) const;

    // For log lines: "DisplayCoordinateSystem[id=…, index=…, bounds=WxH@(L,T), scale=…,
    // pixelRatio=…, primary=…" (no closing bracket).
    std::string toString() const;

  private:
    std::string _id;
    int _index;
    Rect _bounds;
    double _scale;
    double _pixelRatio;
    bool _primary;
};

}  // namespace quorvel
