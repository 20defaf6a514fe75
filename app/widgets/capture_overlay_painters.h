#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <optional>

#include "models/geometry.h"

namespace quorvel {

// The painters of the capture modes, drawn above an overlay's annotations: a dimmed
// screen with a clear cut-out for the region being chosen or the window under the
// pointer, the frozen desktop of the immediate capture, and the dimmed screen around
// a running recording. Each paints in the overlay's logical pixels; a new painter is
// made at every rebuild and `shouldRepaint` tells whether it paints differently from
// the last one.

// The desktop as a picture, for a screen that does not blend a window with what
// lies below it: the dimming is painted over this part of the picture instead.
struct DimmedBackdrop {
    QImage picture;
    // The part of the picture under the overlay, in the picture's pixels.
    QRectF source;

    // The part of `picture` (covering `pictureBounds`) under `displayBounds`, both in
    // virtual-desktop physical pixels; none without a picture.
    static std::optional<DimmedBackdrop> of(const std::optional<QImage>& picture,
                                            const Rect& pictureBounds, const Rect& displayBounds);
};

// What a capture painter lays over what lies beneath it: nothing, the dimming all
// over, or the dimming around a clear cut-out with its white and blue frames.
struct Dimming {
    enum class Kind { none, whole, around };
    // How far the frames reach out of the cut-out, antialiasing included.
    static constexpr double kFrameReach = 4.0;

    Kind kind = Kind::none;
    Rect area{};
    // The frames 2 and 1 pixels outside the cut-out, else on its edge.
    bool framesOutside = true;

    // Over `backdrop` where one is given: the cut-out stays clear, so the live
    // desktop shows in it.
    void paint(QPainter& canvas, const QSizeF& size,
               const std::optional<DimmedBackdrop>& backdrop = std::nullopt) const;
    bool operator==(const Dimming&) const = default;
};

// The screenshot tool mode and the recording-region mode.
class ScreenshotModeOverlayPainter {
  public:
    // Overlay-local logical pixels.
    std::optional<Point> selectionStart{};
    std::optional<Point> selectionEnd{};
    std::optional<Rect> hoveredRect{};
    bool isDragging = false;
    // The desktop the mode was entered on, over the whole virtual desktop: painted
    // under the dimming where the screen does not blend.
    std::optional<QImage> selectionImage{};
    // Virtual-desktop physical pixels.
    Rect displayBounds{};
    Rect virtualScreenBounds{};
    bool blended = true;

    Dimming dimming(const QSizeF& size) const;
    void paint(QPainter& canvas, const QSizeF& size) const;
    bool shouldRepaint(const ScreenshotModeOverlayPainter& old) const;
};

// A global selection outside the two modes above.
class GlobalSelectionOverlayPainter {
  public:
    // Virtual-desktop physical pixels.
    std::optional<Point> selectionStart{};
    std::optional<Point> selectionEnd{};
    Rect displayBounds{};
    // The display's top-left on the virtual desktop and its scale.
    Point displayOrigin{};
    double scale = 1.0;
    Rect virtualScreenBounds{};

    Dimming dimming(const QSizeF& size) const;
    void paint(QPainter& canvas, const QSizeF& size) const { dimming(size).paint(canvas, size); }
    bool shouldRepaint(const GlobalSelectionOverlayPainter& old) const;
};

// Everything but the recorded region dimmed, without a border; where the screen
// does not blend, the region's frames instead, so that the desktop stays live.
class RecordingOverlayPainter {
  public:
    // Overlay-local logical pixels.
    Rect region{};
    bool blended = true;

    void paint(QPainter& canvas, const QSizeF& size) const;
    bool shouldRepaint(const RecordingOverlayPainter& old) const;
};

// The frozen desktop of the immediate capture with the region or window chosen on it.
class ImmediateCaptureOverlayPainter {
  public:
    // Virtual-desktop physical pixels.
    std::optional<Point> selectionStart{};
    std::optional<Point> selectionEnd{};
    Rect displayBounds{};
    // What the frozen picture covers.
    Rect fullDesktopBounds{};
    Point displayOrigin{};
    double scale = 1.0;
    std::optional<QImage> desktopImage{};
    // Overlay-local logical pixels.
    std::optional<Rect> hoveredRect{};

    // The frozen picture, then the dimming.
    void paint(QPainter& canvas, const QSizeF& size) const;
    Dimming dimming(const QSizeF& size) const;
    // Whether the frozen picture is drawn the same under both.
    bool sameBackground(const ImmediateCaptureOverlayPainter& other) const;
    bool shouldRepaint(const ImmediateCaptureOverlayPainter& old) const;
};

}  // namespace quorvel
