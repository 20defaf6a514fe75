#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <cstdint>
#include <vector>

namespace quorvel {

class DamageTiles;
class DevicePixels;

// How much of each device pixel one filled area covers, as the rasterizer
// worked it out, kept as runs of covered pixels row by row. Blending a colour
// through it does per pixel what the rasterizer's own solid fill does with its
// coverage, so it gives the very pixels of filling the area again: a cache made
// of masks is repaired anywhere without rasterizing anything.
class CoverageMask {
  public:
    // The coverage left in `scratch` (transparent, then the area filled with
    // opaque white) whose top-left pixel is `origin` on the device.
    static CoverageMask fromScratch(const QImage& scratch, QPoint origin);

    bool isEmpty() const { return _runs.empty(); }
    // The box of the covered pixels, on the device.
    const QRect& bounds() const { return _bounds; }

    // Blends `color` (premultiplied, as the rasterizer fills with it) through
    // the mask onto `image` (premultiplied device pixels): everywhere, or
    // only within the marked squares of `within`.
    void blend(const DevicePixels& image, QRgb color) const;
    void blend(const DevicePixels& image, QRgb color, const DamageTiles& within) const;
    // Marks the squares that hold covered pixels.
    void markIn(DamageTiles& tiles) const;

  private:
    // A run of covered pixels of one row; `coverage` indexes its values, or is
    // kFull where every pixel is wholly covered.
    struct Run {
        int x;
        int length;
        std::int32_t coverage;
    };
    static constexpr std::int32_t kFull = -1;

    template <typename EachRun>
    void _forEachRun(EachRun&& eachRun) const;
    void _blendRun(std::uint32_t* row, const Run& run, int from, int to, QRgb color) const;

    QRect _bounds;
    // Index of the first run of each row of `_bounds`, and one past the last.
    std::vector<std::uint32_t> _rowStarts;
    std::vector<Run> _runs;
    std::vector<std::uint8_t> _coverage;
};

// A colour as the rasterizer fills with it: premultiplied the way its solid
// fills do it.
QRgb premultipliedAsFilled(const QColor& color);

}  // namespace quorvel
