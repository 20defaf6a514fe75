/*
 * Opens a link with the desktop's default handler and shows a short message window near the
 * toolbar. SnackBar owns a parentless, frameless, always-on-top label that is shown without taking
 * focus. Each show replaces the text, sizes and places the label below the toolbar or above it
 * when there is no room, and restarts a single-shot timer that hides it after kDurationMs.
 */
#include "windows/toolbar/toolbar_utils.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <algorithm>

namespace quorvel {

void launchUrlInBrowser(const QString& address) {
    QDesktopServices::openUrl(QUrl(address));
}

// --- SnackBar ---

SnackBar::SnackBar(QWidget* toolbar)
    : _toolbar(toolbar),
      _label(new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                     Qt::WindowDoesNotAcceptFocus)) {
    _label->setAttribute(Qt::WA_ShowWithoutActivating);
    _label->setContentsMargins(10, 6, 10, 6);
    _label->setWordWrap(true);
    _label->setStyleSheet("QLabel { background: #323232; color: white; border-radius: 4px; }");
    _hideTimer.setSingleShot(true);
    _hideTimer.setInterval(kDurationMs);
    // Each show restarts the timer, so the latest message gets the full duration.
    QObject::connect(&_hideTimer, &QTimer::timeout, _label, &QWidget::hide);
}

SnackBar::~SnackBar() {
    // The label has no parent, so nothing else deletes it.
    delete _label;
}

void SnackBar::show(const QString& message) {
    _message = message;
    // A long path wraps at its slashes instead of running off the screen, so the
    // reason after it stays readable.
    QString wrappable = message;
    // A zero-width space after each slash lets word wrap break there. The stored _message keeps
    // the original text.
    wrappable.replace('/', QStringLiteral("/\u200B"));
    _label->setText(wrappable);
    if (_toolbar) {
        if (const QScreen* screen = _toolbar->window()->screen()) {
            // The label is at most the available width minus 32, and never narrower than 200.
            _label->setMaximumWidth(std::max(200, screen->availableGeometry().width() - 32));
        }
    }
    _label->adjustSize();
    _place();
    _label->show();
    _label->raise();
    _hideTimer.start();
}

QString SnackBar::text() const {
    // A hidden bar reports no text.
    return isShowing() ? _message : QString();
}

bool SnackBar::isShowing() const {
    return _label->isVisible();
}

std::optional<std::int64_t> SnackBar::nativeHandle() const {
    if (!isShowing()) return std::nullopt;
    return static_cast<std::int64_t>(_label->winId());
}

void SnackBar::_place() {
    if (!_toolbar) return;
    const QRect toolbar = _toolbar->window()->frameGeometry();
    constexpr int kGap = 8;
    QPoint at(toolbar.left(), toolbar.bottom() + 1 + kGap);
    if (const QScreen* screen = _toolbar->window()->screen()) {
        const QRect area = screen->availableGeometry();
        // Without room below in the available area, the label goes above the toolbar with the same
        // gap.
        if (at.y() + _label->height() > area.bottom()) {
            at.setY(toolbar.top() - kGap - _label->height());
        }
        // Keeps the label inside horizontally. With the area's right edge at 1919, a label width
        // of 300 and the toolbar's left at 1800, x becomes 1619. The max guards a label wider than
        // the area.
        at.setX(
            std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - _label->width())));
    }
    _label->move(at);
}

}  // namespace quorvel
