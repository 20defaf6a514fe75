#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "models/geometry.h"
#include "services/stylus_event_service.h"

namespace quorvel {

// One pointer event made from a pen sample, in logical pixels of its view.
struct SyntheticPointerEvent {
    enum class Kind { down, move, up, hover };

    Kind kind = Kind::move;
    // The pen's pointer id; 0 for a hover, which belongs to no pressed pointer.
    int pointer = 0;
    // The pen's pointer id, for every kind.
    int device = 0;
    Point position{};
    // Since the previous down or move of this pointer; moves only.
    Point delta{};
    // Down and move only, 0 to 1.
    std::optional<double> pressure;
    std::int64_t timestampMs = 0;

    bool operator==(const SyntheticPointerEvent&) const = default;
};

// A top-level view that takes synthetic pen pointer events through its own
// pointer handling.
class StylusView {
  public:
    virtual ~StylusView() = default;
    virtual void dispatchPointer(const SyntheticPointerEvent& event) = 0;
};

// Turns pen samples into pointer events of the view they belong to: the toolbar's
// view for the primary target, for an overlay sample the overlay view of the host
// window the sample came from (or the overlay registered last when the sample names
// no window). UI thread only.
class PointerDispatchService {
  public:
    static PointerDispatchService& instance();

    void setPrimaryView(StylusView* view) { _primaryView = view; }
    // Every overlay registers its view, and again with its host window once known.
    void addOverlayView(StylusView& view, std::optional<std::int64_t> hostWindow = std::nullopt);
    // A view that goes away; nothing is dispatched to it afterwards.
    void removeView(StylusView& view);

    // The view that takes the sample, or nullptr when it is dropped.
    StylusView* viewFor(const StylusPointerEvent& event) const;
    // Synchronous; dispatches at most one pointer event.
    void dispatchStylusEvent(const StylusPointerEvent& event);

  private:
    StylusView* _primaryView = nullptr;
    // In the order of their registration.
    std::vector<StylusView*> _overlayViews;
    std::map<std::int64_t, StylusView*> _overlayViewsByWindow;
    // The last position dispatched for each pen that is down.
    std::map<int, Point> _activePointers;
};

}  // namespace quorvel
