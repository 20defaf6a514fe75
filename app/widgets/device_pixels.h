#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

namespace quorvel {

// The 32-bit pixels of an image, reached row by row without asking the image
// each time (a QImage checks whether it is shared at every row it hands out).
class DevicePixels {
  public:
    explicit DevicePixels(QImage& image)
        : _bits(reinterpret_cast<std::uint32_t*>(image.bits())),
          _stride(image.bytesPerLine() / 4),
          _rect(image.rect()) {}

    std::uint32_t* row(int y) const { return _bits + y * _stride; }
    const QRect& rect() const { return _rect; }

  private:
    std::uint32_t* _bits;
    qsizetype _stride;
    QRect _rect;
};

}  // namespace quorvel
