#pragma once

#include <QByteArray>
#include <QImage>

namespace quorvel {

// PNG for screenshots, tuned for speed: a full desktop of several displays is
// encoded in a few tens of milliseconds. Run-length deflate at level 1 with the
// "up" row filter keeps screen content (flat areas, text, repeated rows) small at
// little cost; a picture that a sample shows to be incompressible (noise) is
// stored, which gives the same size without deflate's search. Images of a format
// without alpha are written as RGB.
class PngEncoder {
  public:
    // Empty when the image is null or the encoder fails. Thread-safe.
    static QByteArray encode(const QImage& image);
};

}  // namespace quorvel
