#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel {

// PNG for screenshots, tuned for speed: a full desktop of several displays is
// encoded in a few tens of milliseconds. The rows are split into bands, one per
// core; each band is filtered and deflated on its own thread and the parts are
// joined into one zlib stream, so the file is one ordinary PNG. Run-length deflate
// at level 1 with the "up" row filter keeps screen content (flat areas, text,
// repeated rows) small at little cost; a picture that a sample shows to be
// incompressible (noise) is written in stored blocks, which gives the same size
// without deflate's work. Images of a format without alpha are written as RGB.
class PngEncoder {
  public:
    enum class Channels { rgb = 3, rgba = 4 };
    // The file as consecutive pieces (the bands' outputs among them), so that they
    // reach the file without being joined into one buffer first.
    struct Pieces {
        std::vector<QByteArray> parts;
        bool isEmpty() const { return parts.empty(); }
        // The whole file in one buffer.
        QByteArray joined() const;
    };
    // Writes row `y` of the picture into `row`: width × channels bytes in PNG
    // order (R, G, B[, A], alpha not premultiplied). Called from several threads at
    // once, for different rows; a row may be asked for more than once.
    using RowSource = std::function<void(int y, std::uint8_t* row)>;

    // Empty when the image is null or the encoder fails. Thread-safe.
    static QByteArray encode(const QImage& image);
    // The picture made row by row by `rows`, with no whole copy of it. Empty for a
    // size without pixels or when the encoder fails. Thread-safe.
    static QByteArray encode(int width, int height, Channels channels, const RowSource& rows);
    // The same file in pieces; none when encode() would be empty.
    static Pieces encodePieces(int width, int height, Channels channels, const RowSource& rows);
    static Pieces encodePieces(const QImage& image);
    // Starts the encoder's threads (one per band it may use) and returns at once,
    // so that the first picture does not wait for them; they stay for the process.
    static void startThreads();
    // An RGB32 (or opaque ARGB32) row as PNG's RGB bytes.
    static void rgbFromRgb32(const std::uint32_t* pixels, int width, std::uint8_t* row);
};

}  // namespace quorvel
