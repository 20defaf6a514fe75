#include "utils/png_encoder.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quorvel {
namespace {

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Whether deflate would gain anything: a few rows spread over the picture are
// compressed as a sample. Noise, photographs of noise and the like are not.
bool worthCompressing(const QImage& rows, std::size_t rowBytes) {
    constexpr int kSampleRows = 16;
    QByteArray sample;
    const int step = std::max(1, rows.height() / kSampleRows);
    for (int y = 0; y < rows.height(); y += step) {
        sample.append(reinterpret_cast<const char*>(rows.constScanLine(y)),
                      static_cast<qsizetype>(rowBytes));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(sample.size()));
    QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(sample.constData()),
                  static_cast<uLong>(sample.size()), 1) != Z_OK) {
        return true;
    }
    return packedSize < static_cast<uLongf>(sample.size()) * 9 / 10;
}

}  // namespace

QByteArray PngEncoder::encode(const QImage& image) {
    if (image.isNull()) return {};
    // libspng takes bytes in PNG order: RGB, or non-premultiplied RGBA.
    const QImage rows = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                                      : QImage::Format_RGB888);
    const std::size_t rowBytes =
        static_cast<std::size_t>(rows.width()) * (rows.format() == QImage::Format_RGB888 ? 3 : 4);
    const std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return {};
    spng_ctx* png = context.get();
    spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1);
    if (worthCompressing(rows, rowBytes)) {
        spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, 1);
        spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
        spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    } else {
        // Stored: the same size deflate would reach, without its search.
        spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, 0);
        spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    }
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(rows.width());
    header.height = static_cast<uint32_t>(rows.height());
    header.bit_depth = 8;
    header.color_type = rows.format() == QImage::Format_RGB888 ? SPNG_COLOR_TYPE_TRUECOLOR
                                                               : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (spng_set_ihdr(png, &header) != 0) return {};
    // Row by row, straight from the image's scan lines (they may be padded).
    if (spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG,
                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
        return {};
    }
    int status = 0;
    for (int y = 0; y < rows.height() && status == 0; ++y) {
        status = spng_encode_row(png, rows.constScanLine(y), rowBytes);
    }
    if (status != SPNG_EOI) return {};
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(png, &length, &error);
    if (!buffer) return {};
    QByteArray bytes(static_cast<const char*>(buffer), static_cast<qsizetype>(length));
    std::free(buffer);
    return bytes;
}

}  // namespace quorvel
