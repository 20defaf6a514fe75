#include "widgets/coverage_mask.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "widgets/damage_tiles.h"
#include "widgets/device_pixels.h"

namespace quorvel {

namespace {

// Wholly covered stretches at least this long are kept as a run of their own,
// without a value per pixel.
constexpr int kMinFullRun = 8;

// x · a / 255 for each byte of x, rounded as the rasterizer's blending does it.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// The solid source-over fill of one pixel with `source` (the colour already
// scaled by the pixel's coverage).
inline void over(std::uint32_t& pixel, std::uint32_t source) {
    pixel = source + byteMul(pixel, 255 - (source >> 24));
}

}  // namespace

namespace {

// The first pixel at or after `x` that is not transparent, or `width`.
int firstCovered(const std::uint32_t* pixels, int x, int width) {
#ifdef __SSE2__
    // Most of a scratch image is empty: four pixels are looked at at once.
    const __m128i zero = _mm_setzero_si128();
    while (x + 4 <= width) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, zero)) != 0xFFFF) break;
        x += 4;
    }
#endif
    while (x < width && pixels[x] == 0) ++x;
    return x;
}

}  // namespace

CoverageMask CoverageMask::fromScratch(const QImage& scratch, QPoint origin) {
    CoverageMask mask;
    const int width = scratch.width();
    const int height = scratch.height();
    int top = -1;
    int left = width;
    int right = -1;
    const auto addPartial = [&mask](const std::uint32_t* pixels, int from, int to) {
        mask._runs.push_back({from, to - from, static_cast<std::int32_t>(mask._coverage.size())});
        for (int k = from; k < to; ++k) mask._coverage.push_back(pixels[k] >> 24);
    };
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(scratch.constScanLine(y));
        const std::size_t rowFirstRun = mask._runs.size();
        for (int x = firstCovered(pixels, 0, width); x < width;
             x = firstCovered(pixels, x, width)) {
            // A stretch of covered pixels: wholly covered parts long enough make
            // runs of their own, the rest keeps a value per pixel.
            int end = x;
            while (end < width && pixels[end] != 0) ++end;
            int partial = x;
            for (int i = x; i < end;) {
                int full = i;
                while (full < end && (pixels[full] >> 24) == 255) ++full;
                if (full - i >= kMinFullRun) {
                    if (partial < i) addPartial(pixels, partial, i);
                    mask._runs.push_back({i, full - i, kFull});
                    partial = full;
                    i = full;
                } else {
                    i = std::max(full, i + 1);
                }
            }
            if (partial < end) addPartial(pixels, partial, end);
            left = std::min(left, x);
            right = std::max(right, end);
            x = end;
        }
        if (top < 0) {
            if (mask._runs.size() == rowFirstRun) continue;
            top = y;
        }
        mask._rowStarts.push_back(static_cast<std::uint32_t>(rowFirstRun));
    }
    if (top < 0) return {};
    // Rows after the last covered one were listed as empty: drop them.
    std::size_t rows = mask._rowStarts.size();
    while (rows > 1 && mask._rowStarts[rows - 1] == mask._runs.size()) --rows;
    mask._rowStarts.resize(rows);
    mask._rowStarts.push_back(static_cast<std::uint32_t>(mask._runs.size()));
    for (Run& run : mask._runs) run.x += origin.x();
    mask._bounds = QRect(origin.x() + left, origin.y() + top, right - left, static_cast<int>(rows));
    mask._runs.shrink_to_fit();
    mask._coverage.shrink_to_fit();
    mask._rowStarts.shrink_to_fit();
    return mask;
}

template <typename EachRun>
void CoverageMask::_forEachRun(EachRun&& eachRun) const {
    const int rows = static_cast<int>(_rowStarts.size()) - 1;
    for (int row = 0; row < rows; ++row) {
        for (std::uint32_t i = _rowStarts[row]; i < _rowStarts[row + 1]; ++i) {
            eachRun(_bounds.top() + row, _runs[i]);
        }
    }
}

void CoverageMask::_blendRun(std::uint32_t* row, const Run& run, int from, int to,
                             QRgb color) const {
    if (run.coverage == kFull) {
        if (qAlpha(color) == 255) {
            std::fill(row + from, row + to, color);
        } else {
            for (int x = from; x < to; ++x) over(row[x], color);
        }
        return;
    }
    const std::uint8_t* coverage = _coverage.data() + run.coverage + (from - run.x);
    for (int x = from; x < to; ++x, ++coverage) {
        const std::uint32_t c = *coverage;
        if (c == 0) continue;
        over(row[x], c == 255 ? color : byteMul(color, c));
    }
}

void CoverageMask::blend(const DevicePixels& image, QRgb color) const {
    const QRect area = image.rect();
    _forEachRun([&](int y, const Run& run) {
        if (y < area.top() || y > area.bottom()) return;
        const int from = std::max(run.x, area.left());
        const int to = std::min(run.x + run.length, area.right() + 1);
        if (from >= to) return;
        _blendRun(image.row(y), run, from, to, color);
    });
}

void CoverageMask::blend(const DevicePixels& image, QRgb color, const DamageTiles& within) const {
    const QRect area = within.bounds() & _bounds;
    if (area.isEmpty()) return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Rows of squares without a marked one near the mask are passed by whole.
        const auto [first, last] = within.markedSpan(y);
        const int left = std::max(first, area.left());
        const int right = std::min(last, area.right() + 1);
        if (left >= right) {
            y |= DamageTiles::kTileSize - 1;
            continue;
        }
        const int row = y - _bounds.top();
        std::uint32_t* pixels = image.row(y);
        for (std::uint32_t i = _rowStarts[row]; i < _rowStarts[row + 1]; ++i) {
            const Run& run = _runs[i];
            if (run.x >= right || run.x + run.length <= left) continue;
            within.forEachPart(y, run.x, run.x + run.length,
                               [&](int from, int to) { _blendRun(pixels, run, from, to, color); });
        }
    }
}

void CoverageMask::markIn(DamageTiles& tiles) const {
    _forEachRun([&tiles](int y, const Run& run) { tiles.addRow(y, run.x, run.x + run.length); });
}

QRgb premultipliedAsFilled(const QColor& color) {
    // Documents use a handful of colours; each is asked of the rasterizer once.
    thread_local std::unordered_map<QRgb, QRgb> filled;
    const auto known = filled.find(color.rgba());
    if (known != filled.end()) return known->second;
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    QPainter painter(&pixel);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath cover;
    cover.addRect(-1, -1, 3, 3);
    painter.fillPath(cover, color);
    painter.end();
    return filled[color.rgba()] = reinterpret_cast<const QRgb*>(pixel.constScanLine(0))[0];
}

}  // namespace quorvel
