#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/callback_list.h"
#include "models/geometry.h"
#include "utils/animation_controller.h"

namespace quorvel {

class AnnotationState;
class ChangeNotifier;
class OverlayCoordinates;

// The toolbar's tooltip as one overlay draws it: at the published position, above
// the card, scaled in from the toolbar's side. Only the overlay of the published
// display draws it; the pointer passes through.
class TooltipLayer : public QWidget {
  public:
    TooltipLayer(AnnotationState& annotationState, const OverlayCoordinates& coordinates,
                 QWidget* overlay);
    ~TooltipLayer() override;

    const std::optional<std::string>& shownText() const { return _shownTooltipText; }
    const std::optional<Point>& shownPosition() const { return _shownTooltipPosition; }
    double scale() const;
    // Places and shows the box, or hides it, from the current state.
    void buildTooltipOverlay();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _onText();
    template <typename T>
    void _follow(const std::optional<T>& published, std::optional<T>& shown,
                 std::optional<T>& last);
    QFont _font() const;
    void _listen(ChangeNotifier& notifier, std::function<void()> reaction);

    AnnotationState& _annotationState;
    const OverlayCoordinates& _coordinates;
    AnimationController _controller;
    std::optional<std::string> _shownTooltipText;
    std::optional<Point> _shownTooltipPosition;
    std::optional<std::string> _shownTooltipSide;
    std::optional<Point> _lastTooltipPosition;
    std::optional<std::string> _lastTooltipSide;
    bool _tooltipHiding = false;
    std::vector<std::pair<ChangeNotifier*, ListenerToken>> _listeners;
};

}  // namespace quorvel
