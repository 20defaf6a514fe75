#include "host/qt/qt_window_readiness.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "host/qt/qt_window_lookup.h"

namespace quorvel::host {

namespace {

// Searched by window, not by id: while its native window is being created, a
// widget does not know the id yet.
QWidget* widgetOf(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) return widget;
    }
    return nullptr;
}

}  // namespace

void QtWindowReadiness::hold(QWindow* window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr) return;
    // A widget shown with this attribute counts as shown but is not mapped.
    widget->setAttribute(Qt::WA_DontShowOnScreen, true);
    _held.insert(handleOf(window));
    QTimer::singleShot(kReadyDelay, &_timers, [this, window = QPointer<QWindow>(window)] {
        if (window && !_showsItself(handleOf(window))) showWhenReady(window);
    });
}

bool QtWindowReadiness::showWhenReady(QWindow* window) {
    if (_held.erase(handleOf(window)) == 0) return false;
    QWidget* widget = widgetOf(window);
    if (widget == nullptr) return false;
    widget->setAttribute(Qt::WA_DontShowOnScreen, false);
    // While held, the widget did not follow its window's moves and resizes; showing
    // it would put the window back where the widget was.
    widget->setGeometry(window->geometry());
    // Shown while held, the widget is visible to Qt but was never mapped: only a
    // new show maps it now.
    if (widget->isVisible()) widget->hide();
    widget->show();
    _onShown(window);
    return true;
}

void QtWindowReadiness::forget(WindowHandle window) {
    _held.erase(window);
}

}  // namespace quorvel::host
