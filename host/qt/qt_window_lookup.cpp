/*
 * Finds Qt windows by native id and converts geometry between Qt's logical coordinates and the
 * device pixels the host reports. A screen's top-left corner stays as it is, and offsets from it
 * and sizes are multiplied by that screen's pixel ratio. toLogicalRect goes the other way: it
 * first finds the screen whose device-pixel area holds the rect's top-left corner, then divides by
 * that screen's ratio. setWindowFlag changes a flag on the QWindow and copies the result to its
 * QWidget, if it has one.
 */
#include "host/qt/qt_window_lookup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace quorvel::host {

namespace {

// Rounds to the nearest integer, with halves going away from zero: an offset of 3 at ratio 1.5 is
// 4.5, which gives 5.
int scaled(int offset, double ratio) {
    return static_cast<int>(std::lround(offset * ratio));
}

// The screen whose device-pixel area holds the point, else the primary one.
const QScreen* screenAtNativePoint(int x, int y) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Each screen is tested in its own device pixels. The test is half-open, so a point
        // exactly on a right or bottom edge belongs to the screen beyond it.
        const ScreenRect area = toNativeRect(screen->geometry(), screen);
        if (x >= area.left && x < area.left + area.width && y >= area.top &&
            y < area.top + area.height) {
            return screen;
        }
    }
    // Callers take a null result as ratio 1 with the origin at zero.
    return QGuiApplication::primaryScreen();
}

}  // namespace

QWindow* findTopLevelWindow(WindowHandle handle) {
    if (handle == 0) return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Windows without a platform window are skipped because winId() would create one.
        if (window->handle() != nullptr && handleOf(window) == handle) return window;
    }
    return nullptr;
}

WindowHandle handleOf(const QWindow* window) {
    return static_cast<WindowHandle>(window->winId());
}

void setWindowFlag(QWindow* window, Qt::WindowType flag, bool on) {
    window->setFlag(flag, on);
    // The windowHandle check rejects a widget found under this id that does not own this QWindow.
    QWidget* widget = QWidget::find(window->winId());
    if (widget != nullptr && widget->windowHandle() == window) {
        widget->overrideWindowFlags(window->flags());
    }
}

ScreenPoint toNativePoint(const QPoint& logical, const QScreen* screen) {
    if (screen == nullptr) return {logical.x(), logical.y()};
    const QPoint origin = screen->geometry().topLeft();
    const double ratio = screen->devicePixelRatio();
    // Example: a screen at (1920,0) with ratio 2 turns the logical point (2020,50) into 1920+200 =
    // 2120 and 0+100 = 100.
    return {origin.x() + scaled(logical.x() - origin.x(), ratio),
            origin.y() + scaled(logical.y() - origin.y(), ratio)};
}

ScreenRect toNativeRect(const QRect& logical, const QScreen* screen) {
    const ScreenPoint topLeft = toNativePoint(logical.topLeft(), screen);
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Width and height have no origin to keep, so they are only scaled.
    return {topLeft.x, topLeft.y, scaled(logical.width(), ratio), scaled(logical.height(), ratio)};
}

QRect toLogicalRect(const ScreenRect& native) {
    const QScreen* screen = screenAtNativePoint(native.left, native.top);
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    // This is the inverse of toNativePoint: native (2120,100) on that screen gives back
    // 1920+round(200*0.5) = 2020. At fractional ratios, a round trip can be one pixel off.
    return QRect(origin.x() + scaled(native.left - origin.x(), 1.0 / ratio),
                 origin.y() + scaled(native.top - origin.y(), 1.0 / ratio),
                 scaled(native.width, 1.0 / ratio), scaled(native.height, 1.0 / ratio));
}

}  // namespace quorvel::host
