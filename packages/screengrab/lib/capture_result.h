#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "screengrab.h"

namespace quorvel {

// A captured picture owned by the application: 32-bit BGRA rows top to bottom,
// `stride` bytes apart, copied once out of the library's frame. Its fields are
// checked when it is made, so reading it never leaves the buffer.
class CaptureResult {
  public:
    // Copies stride × height bytes out of the frame, whose data must not be null.
    // Raises CaptureException for negative fields or a stride below 4 × width; a
    // frame without rows or columns gives an empty result.
    static CaptureResult copyFrom(const CaptureFrame& frame);
    // The same over the frame's own bytes, without a copy: valid only as long as the
    // library keeps the frame (until the same thread captures again).
    static CaptureResult viewOf(const CaptureFrame& frame);

    // The empty result.
    CaptureResult() = default;

    // Raises CaptureException as copyFrom does, and when `pixels` holds fewer than
    // stride × height bytes.
    CaptureResult(std::shared_ptr<const std::uint8_t[]> pixels, std::size_t byteCount, int width,
                  int height, int stride);

    const std::uint8_t* pixels() const { return _pixels.get(); }
    std::size_t byteCount() const { return _byteCount; }
    int width() const { return _width; }
    int height() const { return _height; }
    int stride() const { return _stride; }

    // The picture as an image over the same bytes (no copy, no per-pixel
    // conversion: BGRA in memory is Qt's ARGB32 on little-endian machines); it
    // keeps the bytes alive. A null image for an empty result.
    QImage toImage() const;

  private:
    std::shared_ptr<const std::uint8_t[]> _pixels;
    std::size_t _byteCount = 0;
    int _width = 0;
    int _height = 0;
    int _stride = 0;
};

}  // namespace quorvel
