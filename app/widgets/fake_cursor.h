#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>
#include <cstddef>
#include <optional>

#include "models/geometry.h"
#include "models/tool_enums.h"
#include "models/tool_options.h"

class QPainter;

namespace quorvel {

enum class FakeCursorType {
    pointer,
    crosshair,
    eraser,
    move,
    moveIcon,
    text,
    image,
    highlighter,
    none
};

// The software cursor of a tool: its shape, its colours and the side of the
// square box it is drawn in, in logical pixels.
struct FakeCursorConfig {
    FakeCursorType type = FakeCursorType::pointer;
    Color primaryColor{0xFFFFFFFF};
    double size = 24.0;
    // Always 2; the painter does not read it, so it takes no part in comparisons.
    double strokeWidth = 2.0;
    Color secondaryColor{0xFF000000};

    bool operator==(const FakeCursorConfig& other) const {
        return type == other.type && size == other.size && primaryColor == other.primaryColor &&
               secondaryColor == other.secondaryColor;
    }
};

class FakeCursorHelper {
  public:
    static FakeCursorConfig getCursorForTool(std::optional<Tools> tool, const ToolOptions& options);
    // The point of the box that sits on the pointer.
    static Point getHotspotOffset(FakeCursorType type, double size);
    // Black on light colours, white on dark ones, by relative luminance.
    static Color getContrastColor(Color color);
};

// Draws one cursor shape into the box of its configuration's size.
class FakeCursorPainter {
  public:
    explicit FakeCursorPainter(FakeCursorConfig config) : _config(config) {}

    void paint(QPainter& canvas, QSizeF size) const;
    bool shouldRepaint(const FakeCursorPainter& old) const { return !(old._config == _config); }

  private:
    void _paintPointer(QPainter& canvas) const;
    void _paintCrosshair(QPainter& canvas) const;
    void _paintEraser(QPainter& canvas) const;
    void _paintMove(QPainter& canvas) const;
    void _paintIcon(QPainter& canvas) const;
    void _paintText(QPainter& canvas) const;
    void _paintImage(QPainter& canvas) const;
    void _paintHighlighter(QPainter& canvas) const;

    FakeCursorConfig _config;
};

// The cursor as a small widget of its own over the overlay: moving it repaints
// only the rectangles it leaves and enters, and it repaints itself only when its
// configuration changes. What it draws is kept as a picture of its own, so a
// frame that moves it or repaints the drawing beneath it copies the picture
// instead of drawing the shape again. It never takes pointer events.
class FakeCursorOverlay : public QWidget {
  public:
    explicit FakeCursorOverlay(QWidget* parent);

    const FakeCursorConfig& config() const { return _config; }
    void setConfig(const FakeCursorConfig& config);
    // Puts the hotspot on `position`, in the parent's logical pixels.
    void placeAt(const Point& position);
    const Point& position() const { return _position; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _fitBox();
    // The kept picture, drawn again when the shape, its pixel fraction or the
    // display's pixel ratio changed.
    const QImage& _picture();

    FakeCursorConfig _config;
    QImage _kept;
    Point _keptSubpixel{};
    Point _position{};
    // The part of the box's top-left below one pixel, painted as an offset so that
    // a fractional position keeps the hotspot exact.
    Point _subpixel{};
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::FakeCursorConfig> {
    // Exactly the fields the equality compares, so that equal values hash equally.
    std::size_t operator()(const quorvel::FakeCursorConfig& config) const noexcept;
};
