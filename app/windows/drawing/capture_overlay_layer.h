#pragma once

#include <QRegion>
#include <QWidget>
#include <optional>
#include <variant>

#include "widgets/capture_overlay_painters.h"

namespace quorvel {

class AnnotationState;
class DrawingScreenshot;
class CoordinateService;
class OverlayCoordinates;

// The overlay's layer of the capture modes, above its annotations: the dimming and
// cut-out of the screenshot and recording-region modes, the global selection, the
// frozen desktop of the immediate capture, and the dimming around a running
// recording. It lets the pointer through to the layers beneath, and is hidden while
// it has nothing to show.
class CaptureOverlayLayer : public QWidget {
  public:
    CaptureOverlayLayer(AnnotationState& state, const DrawingScreenshot& selection,
                        const OverlayCoordinates& coordinates,
                        const CoordinateService& coordinateService, QWidget* parent);

    using ScreenshotOverlay =
        std::variant<std::monostate, ScreenshotModeOverlayPainter, GlobalSelectionOverlayPainter,
                     ImmediateCaptureOverlayPainter>;

    // Makes the painters from the state and the selection, and repaints only where
    // they paint differently from the last ones.
    void rebuild();
    // Whether the screen blends the overlay with the desktop below it; else the
    // layer paints the dimmed desktop itself.
    void setBlended(bool blended);

    // Where a canvas of `size` looks different under `next` than under `last`, in
    // logical pixels; none when it may anywhere. A moving cut-out repaints the old
    // and the new one with their frames, not the whole display.
    static std::optional<QRegion> changedRegion(const ScreenshotOverlay& last,
                                                const ScreenshotOverlay& next, const QSizeF& size);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ScreenshotOverlay _buildScreenshotOverlays() const;
    std::optional<RecordingOverlayPainter> _buildRecordingOverlay() const;
    // Only the repaint tests read them: unknown displays leave them empty.
    Rect _virtualScreenBoundsOrEmpty() const;

    AnnotationState& _state;
    const DrawingScreenshot& _selection;
    const OverlayCoordinates& _coordinates;
    const CoordinateService& _coordinateService;
    ScreenshotOverlay _screenshotOverlay;
    std::optional<RecordingOverlayPainter> _recordingOverlay;
    bool _blended = true;
};

}  // namespace quorvel
