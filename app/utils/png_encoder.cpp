#include "utils/png_encoder.h"

#include <zlib.h>

#include <QtConcurrent>
#include <algorithm>
#include <cstring>
#include <latch>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

constexpr int kFilterNone = 0;
constexpr int kFilterUp = 2;
// Bands smaller than this many rows cost more to start than they save.
constexpr int kMinRowsPerBand = 32;
constexpr int kMaxBands = 16;

// One band of rows, deflated as a raw stream that ends on a byte boundary (the
// last band ends the whole stream), with the Adler-32 of its input and the CRC-32
// of its output so that the file needs no second pass over the data.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    QByteArray packed;
    uLong adler = 1;
    uLong inputBytes = 0;
    uLong crc = 0;
    bool ok = false;
};

void putBigEndian(QByteArray& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

// A whole chunk whose data is small and at hand.
void putChunk(QByteArray& out, const char* type, const QByteArray& data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.constData() + start);
    putBigEndian(out,
                 static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(4 + data.size()))));
}

// Whether deflate would gain anything: a few rows spread over the picture are
// compressed as a sample. Noise, photographs of noise and the like are not.
bool worthCompressing(int height, std::size_t rowBytes, const PngEncoder::RowSource& rows) {
    constexpr int kSampleRows = 16;
    const int step = std::max(1, height / kSampleRows);
    std::vector<Bytef> sample;
    for (int y = 0; y < height; y += step) {
        sample.resize(sample.size() + rowBytes);
        rows(y, sample.data() + sample.size() - rowBytes);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(sample.size()));
    std::vector<Bytef> packed(packedSize);
    if (compress2(packed.data(), &packedSize, sample.data(), static_cast<uLong>(sample.size()),
                  1) != Z_OK) {
        return true;
    }
    return packedSize < sample.size() * 9 / 10;
}

// The band's lines with the "up" filter, deflated at level 1 run-length only.
void deflateBand(Band& band, std::size_t rowBytes, const PngEncoder::RowSource& rows) {
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_RLE) != Z_OK) return;
    const std::size_t lineBytes = rowBytes + 1;
    const uLong input =
        static_cast<uLong>(lineBytes) * static_cast<uLong>(band.endRow - band.firstRow);
    // The bound, and room for the marker that ends the band on a byte boundary.
    const uLong capacity = deflateBound(&stream, input) + 16;
    band.packed = QByteArray(static_cast<qsizetype>(capacity), Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef*>(band.packed.data());
    stream.avail_out = static_cast<uInt>(capacity);

    std::vector<std::uint8_t> previous(rowBytes, 0), current(rowBytes);
    std::vector<std::uint8_t> line(lineBytes);
    line[0] = kFilterUp;
    // The "up" filter of the band's first row needs the row above it.
    if (band.firstRow > 0) rows(band.firstRow - 1, previous.data());
    bool ok = true;
    for (int y = band.firstRow; y < band.endRow && ok; ++y) {
        rows(y, current.data());
        for (std::size_t i = 0; i < rowBytes; ++i) {
            line[i + 1] = static_cast<std::uint8_t>(current[i] - previous[i]);
        }
        previous.swap(current);
        band.adler = adler32(band.adler, line.data(), static_cast<uInt>(lineBytes));
        stream.next_in = line.data();
        stream.avail_in = static_cast<uInt>(lineBytes);
        const bool lastRow = y + 1 == band.endRow;
        const int flush = !lastRow ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_SYNC_FLUSH;
        const int status = deflate(&stream, flush);
        ok = status == (flush == Z_FINISH ? Z_STREAM_END : Z_OK) && stream.avail_in == 0;
    }
    band.packed.resize(static_cast<qsizetype>(capacity - stream.avail_out));
    deflateEnd(&stream);
    band.inputBytes = input;
    band.crc = crc32(0, reinterpret_cast<const Bytef*>(band.packed.constData()),
                     static_cast<uInt>(band.packed.size()));
    band.ok = ok;
}

// The band's unfiltered lines in stored blocks, deflate's own form for data it
// cannot shrink: a 5-byte header before each run of at most 65,535 bytes, which
// follow as they are. The size is known in advance and nothing is searched.
void storeBand(Band& band, std::size_t rowBytes, const PngEncoder::RowSource& rows) {
    constexpr std::size_t kBlockBytes = 65535;
    const std::size_t lineBytes = rowBytes + 1;
    const std::size_t input = lineBytes * static_cast<std::size_t>(band.endRow - band.firstRow);
    const std::size_t blocks = (input + kBlockBytes - 1) / kBlockBytes;
    band.packed = QByteArray(static_cast<qsizetype>(input + 5 * blocks), Qt::Uninitialized);
    auto* out = reinterpret_cast<std::uint8_t*>(band.packed.data());
    std::vector<std::uint8_t> line(lineBytes);
    line[0] = kFilterNone;
    std::size_t left = input;  // bytes of the band not yet placed
    std::size_t room = 0;      // bytes the current block still takes
    for (int y = band.firstRow; y < band.endRow; ++y) {
        rows(y, line.data() + 1);
        band.adler = adler32(band.adler, line.data(), static_cast<uInt>(lineBytes));
        for (std::size_t placed = 0; placed < lineBytes;) {
            if (room == 0) {
                room = std::min(kBlockBytes, left);
                *out++ = band.last && room == left ? 1 : 0;  // the stream's last block, or not
                const auto length = static_cast<std::uint16_t>(room);
                const auto complement = static_cast<std::uint16_t>(~length);
                *out++ = static_cast<std::uint8_t>(length);
                *out++ = static_cast<std::uint8_t>(length >> 8);
                *out++ = static_cast<std::uint8_t>(complement);
                *out++ = static_cast<std::uint8_t>(complement >> 8);
            }
            const std::size_t take = std::min(room, lineBytes - placed);
            std::memcpy(out, line.data() + placed, take);
            out += take;
            placed += take;
            room -= take;
            left -= take;
        }
    }
    band.inputBytes = static_cast<uLong>(input);
    band.crc = crc32(0, reinterpret_cast<const Bytef*>(band.packed.constData()),
                     static_cast<uInt>(band.packed.size()));
    band.ok = true;
}

int maxBands() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(cores, kMaxBands);
}

// The bands' threads. They never expire: a thread started for a picture costs
// more than encoding a band of it on a busy machine, and a screenshot may come
// long after the last one.
QThreadPool& bandThreads() {
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;  // left to the end of the process, like its threads
        threads->setMaxThreadCount(maxBands());
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return *pool;
}

std::vector<Band> bandsFor(int height) {
    const int count = std::clamp(height / kMinRowsPerBand, 1, maxBands());
    std::vector<Band> bands(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bands[static_cast<std::size_t>(i)].firstRow =
            static_cast<int>(static_cast<qint64>(height) * i / count);
        bands[static_cast<std::size_t>(i)].endRow =
            static_cast<int>(static_cast<qint64>(height) * (i + 1) / count);
    }
    bands.back().last = true;
    return bands;
}

// The PNG file: signature, header, one IDAT chunk holding the zlib stream (its
// header, the bands in order, the Adler-32 of all of them) and the end. The bands'
// outputs become pieces of the file as they are.
PngEncoder::Pieces piecesOf(int width, int height, PngEncoder::Channels channels,
                            std::vector<Band>& bands) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    static const char kZlibHeader[] = {0x78, 0x01};  // deflate, 32 KiB window, fastest
    uLong adler = 1;
    std::size_t packedBytes = 0;
    for (const Band& band : bands) {
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.inputBytes));
        packedBytes += static_cast<std::size_t>(band.packed.size());
    }
    const std::size_t idatBytes = sizeof kZlibHeader + packedBytes + 4;
    if (idatBytes > 0x7FFFFFFFu) return {};  // a PNG chunk holds at most 2^31 - 1 bytes

    QByteArray header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header.append(static_cast<char>(8));  // bits per sample
    header.append(static_cast<char>(channels == PngEncoder::Channels::rgb ? 2 : 6));
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace

    QByteArray lead(kSignature, 8);
    putChunk(lead, "IHDR", header);
    putBigEndian(lead, static_cast<std::uint32_t>(idatBytes));
    const qsizetype idatStart = lead.size();
    lead.append("IDAT", 4);
    lead.append(kZlibHeader, 2);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(lead.constData() + idatStart), 6);

    PngEncoder::Pieces pieces;
    pieces.parts.reserve(bands.size() + 2);
    pieces.parts.push_back(std::move(lead));
    for (Band& band : bands) {
        crc = crc32_combine(crc, band.crc, static_cast<z_off_t>(band.packed.size()));
        pieces.parts.push_back(std::move(band.packed));
    }
    QByteArray trailer;
    putBigEndian(trailer, static_cast<std::uint32_t>(adler));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(trailer.constData()), 4);
    putBigEndian(trailer, static_cast<std::uint32_t>(crc));
    putChunk(trailer, "IEND", {});
    pieces.parts.push_back(std::move(trailer));
    return pieces;
}

}  // namespace

void PngEncoder::startThreads() {
    // Each task holds its thread until all have started, so none is reused.
    const int count = maxBands();
    auto started = std::make_shared<std::latch>(count);
    for (int i = 0; i < count; ++i) {
        bandThreads().start([started] { started->arrive_and_wait(); });
    }
}

void PngEncoder::rgbFromRgb32(const std::uint32_t* pixels, int width, std::uint8_t* row) {
    if (width <= 0) return;
    // Four bytes stored per pixel (R, G, B and a byte the next pixel overwrites):
    // one store instead of three. The last pixel is stored as its three bytes.
    for (int x = 0; x < width - 1; ++x) {
        const std::uint32_t bytes = __builtin_bswap32(pixels[x] << 8);  // R G B 0 in memory
        std::memcpy(row, &bytes, 4);
        row += 3;
    }
    const std::uint32_t last = pixels[width - 1];
    row[0] = static_cast<std::uint8_t>(last >> 16);
    row[1] = static_cast<std::uint8_t>(last >> 8);
    row[2] = static_cast<std::uint8_t>(last);
}

QByteArray PngEncoder::Pieces::joined() const {
    QByteArray file;
    file.reserve(
        std::accumulate(parts.begin(), parts.end(), qsizetype{0},
                        [](qsizetype sum, const QByteArray& part) { return sum + part.size(); }));
    for (const QByteArray& part : parts) file.append(part);
    return file;
}

PngEncoder::Pieces PngEncoder::encodePieces(int width, int height, Channels channels,
                                            const RowSource& rows) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<int>(channels);
    const bool compress = worthCompressing(height, rowBytes, rows);
    std::vector<Band> bands = bandsFor(height);
    QtConcurrent::blockingMap(&bandThreads(), bands, [&](Band& band) {
        if (compress) {
            deflateBand(band, rowBytes, rows);
        } else {
            storeBand(band, rowBytes, rows);
        }
    });
    if (!std::all_of(bands.begin(), bands.end(), [](const Band& band) { return band.ok; })) {
        return {};
    }
    return piecesOf(width, height, channels, bands);
}

QByteArray PngEncoder::encode(int width, int height, Channels channels, const RowSource& rows) {
    return encodePieces(width, height, channels, rows).joined();
}

PngEncoder::Pieces PngEncoder::encodePieces(const QImage& image) {
    if (image.isNull()) return {};
    if (image.format() == QImage::Format_RGB32) {
        return encodePieces(
            image.width(), image.height(), Channels::rgb, [&image](int y, std::uint8_t* row) {
                rgbFromRgb32(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
                             image.width(), row);
            });
    }
    // Other formats in PNG order first: RGB, or non-premultiplied RGBA.
    const bool alpha = image.hasAlphaChannel();
    const QImage ordered =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const std::size_t rowBytes = static_cast<std::size_t>(ordered.width()) * (alpha ? 4 : 3);
    return encodePieces(ordered.width(), ordered.height(), alpha ? Channels::rgba : Channels::rgb,
                        [&ordered, rowBytes](int y, std::uint8_t* row) {
                            std::memcpy(row, ordered.constScanLine(y), rowBytes);
                        });
}

QByteArray PngEncoder::encode(const QImage& image) {
    return encodePieces(image).joined();
}

}  // namespace quorvel
