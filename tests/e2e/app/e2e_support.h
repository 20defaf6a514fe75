#pragma once

#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QThread>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What the end-to-end tests of the running application share.
namespace e2e {

inline const std::filesystem::path kBundle = QUORVEL_BUNDLE_DIR;
inline constexpr int kTimeoutMs = 20000;
inline const QString kToolbar = "Quorvel Toolbar";

// Polls until the condition holds; false when the time runs out first.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = kTimeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    return true;
}

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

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

}  // namespace e2e
