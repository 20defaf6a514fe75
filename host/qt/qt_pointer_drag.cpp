/*
 * While it exists, a drag object filters its window's events: each mouse move sets the window to
 * its starting position plus the pointer's travel since the press, and the release removes the
 * filter and deletes the object.
 */
#include "host/qt/qt_pointer_drag.h"

#include <QGuiApplication>
#include <QMouseEvent>

namespace quorvel::host {

void QtPointerDrag::start(QWindow* window, QPoint pressedAt) {
    // With no button held, no release would come to end the drag.
    if (QGuiApplication::mouseButtons() == Qt::NoButton) return;
    // Parented to the window, so it goes with it if the window goes first.
    new QtPointerDrag(window, pressedAt);
}

QtPointerDrag::QtPointerDrag(QWindow* window, QPoint pressedAt)
    : QObject(window), _window(window), _startCursor(pressedAt), _startOrigin(window->position()) {
    window->installEventFilter(this);
}

bool QtPointerDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window) return false;
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Pressed at (100, 50) with the window at (10, 10), a move to (130, 70) puts it at (40,
        // 30).
        _window->setPosition(_startOrigin + (mouse->globalPosition().toPoint() - _startCursor));
    } else if (event->type() == QEvent::MouseButtonRelease) {
        _window->removeEventFilter(this);
        deleteLater();
    }
    // Events are never consumed, so the window still gets its moves and the release.
    return false;
}

}  // namespace quorvel::host
