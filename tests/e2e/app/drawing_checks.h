#pragma once

// What the end-to-end tests that draw share: the toolbar's tool buttons, the pen's
// red and the text's white on the screen or in a picture, and the drag that draws.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace e2e {

// Points inside the toolbar's buttons, from the left of its content (8 pixels of
// margin): Cursor is 32 wide, then 4 of space before each button.
inline constexpr int kCursorButton = 16;
inline constexpr int kDrawButton = 32 + 4 + 14;
// Draw, Line, Shapes and Arrows are 52 apart with their space.
inline constexpr int kLineButton = kDrawButton + 52;
inline constexpr int kTextButton = 246 + 14;

// The default pen colour.
inline const QColor kRed(0xF4, 0x43, 0x36);

inline bool isRed(QRgb pixel) {
    return std::abs(qRed(pixel) - kRed.red()) < 24 && std::abs(qGreen(pixel) - kRed.green()) < 24 &&
           std::abs(qBlue(pixel) - kRed.blue()) < 24;
}

// Whether a red pixel lies within 4 pixels of the point.
inline bool redNear(const QImage& image, QPoint point) {
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const QPoint at = point + QPoint(dx, dy);
            if (image.valid(at) && isRed(image.pixel(at))) return true;
        }
    }
    return false;
}

// Whether a pixel shows about the colour: a video's compression and blending keep
// colours only approximately.
inline bool near(QRgb pixel, QRgb colour) {
    return std::abs(qRed(pixel) - qRed(colour)) < 24 &&
           std::abs(qGreen(pixel) - qGreen(colour)) < 24 &&
           std::abs(qBlue(pixel) - qBlue(colour)) < 24;
}

// The open text field's border.
inline bool isBlue(QRgb pixel) {
    return near(pixel, qRgb(0x21, 0x96, 0xF3));
}

// The default text colour.
inline bool isWhite(QRgb pixel) {
    return qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230;
}

inline int pixelsIn(const QImage& image, const QRect& area,
                    const std::function<bool(QRgb)>& matches) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.valid(x, y) && matches(image.pixel(x, y));
        }
    }
    return count;
}

// xdotool's arguments for a drag: a press at the first point, moves through the
// path in small steps, a release.
inline QStringList dragArguments(const std::vector<QPoint>& path) {
    QStringList arguments{
        "mousemove", "--sync", QString::number(path.front().x()), QString::number(path.front().y()),
        "mousedown", "1"};
    for (std::size_t i = 1; i < path.size(); ++i) {
        const QPoint from = path[i - 1], to = path[i];
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = from + (to - from) * step / 10;
            arguments << "mousemove"
                      << "--sync" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
                      << "0.02";
        }
    }
    arguments << "mouseup"
              << "1";
    return arguments;
}

// xdotool's arguments for `count` short strokes of seven moves each over the area,
// as a hand writes them, none starting within 40 pixels of `clear`, handed over
// without waiting between events; the pointer then rests at `rest`. The same
// strokes on every run.
inline QStringList handwritingArguments(int count, const QRect& area, const QRect& clear,
                                        QPoint rest) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> across(area.left() + 10, area.right() - 60);
    std::uniform_int_distribution<int> down(area.top() + 30, area.bottom() - 30);
    std::uniform_int_distribution<int> step(-4, 4);
    const QRect kept = clear.adjusted(-40, -40, 40, 40);
    QStringList arguments;
    for (int stroke = 0; stroke < count;) {
        QPoint at(across(random), down(random));
        if (kept.contains(at)) continue;
        arguments << "mousemove" << QString::number(at.x()) << QString::number(at.y())
                  << "mousedown"
                  << "1";
        for (int move = 0; move < 7; ++move) {
            at += QPoint(step(random) + 4, step(random));
            arguments << "mousemove" << QString::number(at.x()) << QString::number(at.y());
        }
        arguments << "mouseup"
                  << "1";
        ++stroke;
    }
    arguments << "mousemove" << QString::number(rest.x()) << QString::number(rest.y());
    return arguments;
}

}  // namespace e2e
