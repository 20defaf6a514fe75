#pragma once

#include <QWidget>
#include <optional>
#include <variant>

#include "widgets/capture_overlay_painters.h"

namespace quorvel {

class AnnotationState;
class DrawingScreenshot;
class DrawingWindow;

// The overlay's layer of the capture modes, above its annotations: the dimming and
// cut-out of the screenshot and recording-region modes, the global selection, the
// frozen desktop of the immediate capture, and the dimming around a running
// recording. It lets the pointer through to the layers beneath, and is hidden while
// it has nothing to show.
class CaptureOverlayLayer : public QWidget {
  public:
    CaptureOverlayLayer(AnnotationState& state, const DrawingScreenshot& selection,
                        const DrawingWindow& overlay, QWidget* parent);

    // Makes the painters from the state and the selection, and repaints only where
    // they paint differently from the last ones.
    void rebuild();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    using ScreenshotOverlay =
        std::variant<std::monostate, ScreenshotModeOverlayPainter, GlobalSelectionOverlayPainter,
                     ImmediateCaptureOverlayPainter>;

    ScreenshotOverlay _buildScreenshotOverlays() const;
    std::optional<RecordingOverlayPainter> _buildRecordingOverlay() const;
    // Only the repaint tests read them: unknown displays leave them empty.
    Rect _virtualScreenBoundsOrEmpty() const;

    AnnotationState& _state;
    const DrawingScreenshot& _selection;
    const DrawingWindow& _overlay;
    ScreenshotOverlay _screenshotOverlay;
    std::optional<RecordingOverlayPainter> _recordingOverlay;
};

}  // namespace quorvel
