// The PNG encoders a screenshot could use, on a two-display desktop of random
// full-colour pixels (deflate's worst case) and on a desktop-like picture: Qt's
// writer at several quality settings against ours (libspng, run-length deflate at
// level 1 with the "up" filter, stored when a sample shows no gain).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <cstdint>
#include <random>

#include "utils/png_encoder.h"

namespace {

// Something like a real desktop: flat panels, lines and a gradient.
const QImage& screenLike() {
    static const QImage image = [] {
        QImage result(1920 + 1024, 1080, QImage::Format_RGB32);
        result.fill(0xFFF3F3F3);
        QPainter painter(&result);
        QLinearGradient sky(0, 0, 0, 1080);
        sky.setColorAt(0, QColor(0x20, 0x40, 0x80));
        sky.setColorAt(1, QColor(0x80, 0xA0, 0xD0));
        painter.fillRect(1920, 0, 1024, 1080, sky);
        for (int y = 40; y < 1080; y += 24)
            painter.fillRect(60, y, 700 + (y * 37) % 900, 2, Qt::gray);
        painter.fillRect(0, 0, 1920, 32, QColor(0x30, 0x30, 0x30));
        return result;
    }();
    return image;
}

const QImage& noise() {
    static const QImage image = [] {
        QImage result(1920 + 1024, 1080, QImage::Format_RGB32);
        std::mt19937 random(42);
        for (int y = 0; y < result.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x) row[x] = random() | 0xFF000000u;
        }
        return result;
    }();
    return image;
}

const QImage& picture(std::int64_t kind) {
    return kind == 0 ? noise() : screenLike();
}

// Arguments: the picture (0 noise, 1 desktop-like) and, for Qt, the quality.
void BM_QtPngWriter(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(static_cast<int>(state.range(1)));
        writer.write(picture(state.range(0)));
        size = bytes.size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_PngEncoder(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state) size = quorvel::PngEncoder::encode(picture(state.range(0))).size();
    state.counters["bytes"] = static_cast<double>(size);
}

// Quality -1 is Qt's default; 100 stores without compression.
BENCHMARK(BM_QtPngWriter)->ArgsProduct({{0, 1}, {-1, 50, 90, 100}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
