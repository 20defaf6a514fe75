#pragma once

#include <QCoroTask>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <string>

#include "base/stream.h"
#include "models/geometry.h"
#include "models/tool_enums.h"
#include "models/window_frame.h"
#include "services/window_info.h"
#include "utils/animation_controller.h"
#include "widgets/tool_options_dialog.h"

namespace quorvel {

class AnnotationState;
class OverlayCoordinates;
class OverlaySurface;
class WindowManagerService;

// What the card's position depends on, in the showing overlay's logical pixels.
struct DialogPlacementInput {
    Rect toolbar = Rect{};
    std::optional<Point> anchor = std::nullopt;
    double screenWidth = 1920.0;
    double screenHeight = 1080.0;
    // The overlay's top-left in the same pixels as the toolbar.
    Point origin = Point{};
    Size card = Size{250.0, 300.0};
};

struct DialogPlacement {
    Point position;
    // "above", "below", "left" or "right": the toolbar side chosen.
    std::string side;
};

// Beside the toolbar, 8 away, 16 inside the screen and off the toolbar where the
// room allows. None when the screen is too small to hold the card 16 inside it.
std::optional<DialogPlacement> calculateDialogPosition(const DialogPlacementInput& input);

// The card as the overlay shows it: the live card at full size, or a snapshot of it
// scaled around the edge that faces the toolbar while it scales in or out.
class DialogLayer : public QWidget {
  public:
    explicit DialogLayer(QWidget* parent);

    ToolOptionsDialog* card() const { return _card; }
    // Replaces the card (none: no card).
    void setCard(ToolOptionsDialog* card);
    void setScale(double scale, const std::string& side);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<ToolOptionsDialog> _card;
    QPixmap _snapshot;
    double _scale = 1.0;
    std::string _side;
};

// The tool options card on one overlay: shown while the editing state wants it and
// the overlay is the one of the toolbar's display, placed next to the toolbar,
// following toolbar moves with a spring and scaling in and out from the toolbar.
class DrawingDialog : public QObject {
  public:
    static constexpr double kCardWidth = 250.0;

    DrawingDialog(QWidget* overlay, AnnotationState& annotationState,
                  WindowManagerService& windowService, const OverlayCoordinates& coordinates,
                  OverlaySurface& surface, int displayIndex);
    ~DrawingDialog() override;

    bool dialogShown() const { return _dialogShown; }
    const std::optional<Point>& dialogPosition() const { return _dialogPosition; }
    const Size& dialogSize() const { return _dialogSize; }
    const std::optional<std::string>& dialogSide() const { return _dialogSide; }
    DialogLayer* layer() const { return _layer; }

    QCoro::Task<> cacheWindowInfo();
    void updateDialogPositionFast();
    QCoro::Task<> updateDialogPosition();
    Point getFallbackOffset() const;
    // The overlay's DPI changed: the cached values are read anew.
    void handleDpiChange();
    // Rebuilds the layer: shown or not, which card, where.
    void buildDialogOverlay();

  private:
    void _onVisibleChanged();
    void _onWindowEvent(const WindowInfo& window);
    std::optional<Point> _calculateDialogPosition(const WindowFrame& toolbar);
    void _placeFrom(const WindowFrame& physicalToolbar);
    void _setDialogPosition(std::optional<Point> position);
    void _setFallbackDialogPosition();
    void _measureDialogContent();
    void _bookMeasuring();
    void _animateTo(const Point& target);
    bool _showsOnThisOverlay() const;
    std::optional<WindowInfo> _overlayWindow() const;
    WindowFrame _logical(const WindowFrame& frame) const;

    QWidget* _overlay;
    AnnotationState& _annotationState;
    WindowManagerService& _windowService;
    const OverlayCoordinates& _coordinates;
    OverlaySurface& _surface;
    const int _displayIndex;
    DialogLayer* _layer;

    bool _dialogShown = false;
    std::optional<Point> _dialogPosition;
    Size _dialogSize{kCardWidth, 300.0};
    std::optional<std::string> _dialogSide;
    std::optional<double> _cachedScreenHeight;
    std::optional<double> _cachedDrawingWidth;
    std::optional<WindowFrame> _cachedDrawingFrame;
    std::optional<Tools> _cardTool;

    AnimationController _scale;
    QVariantAnimation _springAnimation;
    QVariantAnimation _heightAnimation;
    std::optional<QPointF> _shownPosition;
    ListenerToken _visibleToken = 0;
    ListenerToken _displayToken = 0;
    ListenerToken _anchorToken = 0;
    Subscription _windowEvents;
};

}  // namespace quorvel
