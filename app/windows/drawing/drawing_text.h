#pragma once

#include <optional>

#include "models/geometry.h"
#include "models/tool_enums.h"
#include "services/annotation_state.h"
#include "widgets/text_input_field.h"

class QWidget;

namespace quorvel {

class OverlayCoordinates;
class OverlaySurface;

// The text tool of one overlay: a press opens a one-line field there, Enter places
// its text in the shared state as one undo step, in virtual-desktop pixels. Blank
// text is never placed. The field is a child of `fieldParent`, the layer that a
// drawing capture renders, so an open field is part of the capture.
class DrawingText {
  public:
    DrawingText(AnnotationState& state, QWidget& fieldParent, const OverlayCoordinates& coordinates,
                OverlaySurface& surface);

    // The press of the text tool at `p`, in overlay logical pixels.
    void handlePress(const Point& p);
    // Places the field's text, then closes the field. A second call finds the field
    // empty and only closes it, so Enter places a text once.
    void handleTextSubmitted();
    // The tool-change steps of the field: leaving the text tool places what was
    // typed; any other tool closes the field.
    void handleToolChange(std::optional<Tools> previous, std::optional<Tools> current);
    // Closes the field and drops what was typed.
    void dropInput();
    // The text options changed: an open field shows the text as it will be placed.
    void optionsChanged();

    bool inputOpen() const { return _inputPosition.has_value(); }
    // In overlay logical pixels; none while the field is closed.
    const std::optional<Point>& inputPosition() const { return _inputPosition; }
    TextInputField& field() { return *_field; }

  private:
    bool _fieldBlank() const;
    void _open(const Point& p);
    void _close();

    AnnotationState& _state;
    const OverlayCoordinates& _coordinates;
    OverlaySurface& _surface;
    TextInputField* _field;
    std::optional<Point> _inputPosition;
};

}  // namespace quorvel
