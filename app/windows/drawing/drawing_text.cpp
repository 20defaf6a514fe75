/*
 * Runs the text tool for one overlay. A press inside this overlay's display opens a child field at
 * the pointer. Submitting measures the typed text and appends a TextAnnotation to the shared state
 * in virtual-desktop pixels as one undo step, then closes the field. Tool changes and dropInput
 * also close the field, and closing gives focus back to the overlay surface when the field had it.
 */
#include "windows/drawing/drawing_text.h"

#include <QWidget>
#include <cmath>

#include "widgets/text_annotation_painter.h"
#include "windows/drawing/overlay_coordinates.h"
#include "windows/drawing/overlay_surface.h"

namespace quorvel {
namespace {

// The stored size is the laid-out extent plus this in each direction.
constexpr double kTextSizePadding = 8.0;

}  // namespace

DrawingText::DrawingText(AnnotationState& state, QWidget& fieldParent,
                         const OverlayCoordinates& coordinates, OverlaySurface& surface)
    : _state(state),
      _coordinates(coordinates),
      _surface(surface),
      _field(new TextInputField(&fieldParent)) {
    _field->hide();
    QObject::connect(_field, &TextInputField::submitted, _field, [this] { handleTextSubmitted(); });
}

bool DrawingText::_fieldBlank() const {
    return _field->text().trimmed().isEmpty();
}

void DrawingText::handlePress(const Point& p) {
    // A press whose global position lies outside this overlay's display is ignored, and any open
    // field stays as it is.
    if (!_coordinates.displayBounds().contains(_coordinates.localToGlobal(p))) return;
    // On a press while the field is open, a blank field only closes and no new field opens;
    // otherwise the typed text is placed first and a fresh field opens at `p`.
    if (inputOpen()) {
        if (_fieldBlank()) {
            _close();
            return;
        }
        handleTextSubmitted();
    }
    _open(p);
}

void DrawingText::handleTextSubmitted() {
    // The snapshot is taken before the push so that commitSnapshotChange records the new text as
    // one undo step.
    const AnnotationSnapshot before = _state.captureSnapshot();
    if (!inputOpen() || _fieldBlank()) {
        _close();
        return;
    }
    const TextToolOptions options = _state.toolOptions().text();
    const std::string text = _field->text().toStdString();
    // The stored size adds the padding once per axis, so an extent of 40 by 16 is stored as 48 by
    // 24.
    const Size extent = measureTextExtent(text, options.fontSize(), options.isBold());
    _state.texts.push_back(TextAnnotation{
        .text = text,
        .position = _coordinates.localToGlobal(*_inputPosition),
        .fontSize = options.fontSize(),
        .textColor = options.textColor(),
        .backgroundColor = options.backgroundColor(),
        .isBold = options.isBold(),
        .size = {extent.width + kTextSizePadding, extent.height + kTextSizePadding},
    });
    _state.notifyAnnotationsChanged();
    _state.commitSnapshotChange(before);
    _close();
    _surface.repaintWholeLayer();
}

void DrawingText::handleToolChange(std::optional<Tools> previous, std::optional<Tools> current) {
    // Staying on the text tool keeps the field open.
    if (current == Tools::text) return;
    // Only a switch away from the text tool places non-blank text; other changes just close the
    // field.
    if (previous == Tools::text && inputOpen() && !_fieldBlank()) handleTextSubmitted();
    if (inputOpen()) _close();
}

void DrawingText::dropInput() {
    _close();
    _field->lineEdit().clearFocus();
}

void DrawingText::optionsChanged() {
    if (inputOpen()) _field->applyOptions(_state.toolOptions().text());
}

void DrawingText::_open(const Point& p) {
    _inputPosition = p;
    _field->lineEdit().clear();
    _field->applyOptions(_state.toolOptions().text());
    _field->move(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    _field->show();
    _field->raise();
    // At once, so that no key typed right after the press is lost.
    _field->lineEdit().setFocus(Qt::OtherFocusReason);
}

void DrawingText::_close() {
    // Focus is read before hiding, since hiding a focused widget moves Qt's focus elsewhere.
    const bool hadFocus = _field->lineEdit().hasFocus();
    _inputPosition.reset();
    _field->hide();
    _field->lineEdit().clear();
    if (hadFocus) _surface.takeFocus();
}

}  // namespace quorvel
