#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "models/geometry.h"

namespace quorvel {

class ToolbarWindow;

// One tooltip placement, in logical pixels of the overlay that shows it.
struct TooltipGeometry {
    Size tooltip;
    // The toolbar relative to the overlay.
    Rect toolbar;
    Point buttonCentre;
    double buttonBottom = 0.0;
    Size overlay;
    bool vertical = false;
};

struct TooltipPlacement {
    Point position;
    // "above", "below", "left" or "right".
    std::string side;
};

// Next to the hovered button, off the toolbar (kept 8 away) and 8 inside the
// overlay. None when the overlay is too small to hold the tooltip 8 inside it.
std::optional<TooltipPlacement> placeTooltip(const TooltipGeometry& geometry);

// Shows an entry's tooltip while the pointer is over it and starts the delayed
// hide when it leaves.
class TooltipHover : public QObject {
  public:
    TooltipHover(ToolbarWindow& toolbar, QObject* parent) : QObject(parent), _toolbar(toolbar) {}

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ToolbarWindow& _toolbar;
};

}  // namespace quorvel
