#pragma once

#include <QByteArray>
#include <QImage>

namespace quorvel {

// PNG for screenshots, tuned for speed: a full desktop of several displays is
// encoded within a fraction of a second even when it is full of noise, where
// deflate's match search takes longest. Run-length deflate at level 1 with the
// "up" row filter keeps screen content (flat areas, text, repeated rows) small and
// costs little on incompressible pictures. Images of a format without alpha are
// written as RGB.
class PngEncoder {
  public:
    // Empty when the image is null or the encoder fails. Thread-safe.
    static QByteArray encode(const QImage& image);
};

}  // namespace quorvel
