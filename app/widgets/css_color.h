#pragma once

#include <QColor>
#include <QString>

namespace quorvel {

// A colour as a style sheet writes it, alpha included (0 to 255).
inline QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

}  // namespace quorvel
