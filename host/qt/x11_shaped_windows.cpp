/*
 * Wraps each translucent top-level widget's native window in an X11UnblendedWindow and switches
 * all of them, together with the input twins, between shaped and blended as the compositor watch
 * reports. The watch, the map of windows and the twins are shared state that every switch touches.
 * withCompanions gives callers the stacking order with the helper windows placed around their
 * owners.
 */
#include "host/qt/x11_shaped_windows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

namespace quorvel::host {

// _compositor is declared last, so the map and twins its callback touches exist before it can
// report, and it is destroyed first, which drops the destroyed handlers before the map goes.
X11ShapedWindows::X11ShapedWindows(std::function<void(bool)> compositingChanged)
    : _compositingChanged(std::move(compositingChanged)),
      _compositor([this](bool running) { _onCompositingChanged(running); }) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Left null off the xcb platform, so track then keeps nothing.
    if (QGuiApplication::platformName() == "xcb" && x11 != nullptr) _connection = x11->connection();
    _twins.setEnabled(!_compositor.running());
}

void X11ShapedWindows::track(QWindow* window) {
    // A window already kept is not wrapped twice.
    if (_connection == nullptr || _windows.contains(window)) return;
    // By its window: the widget gets its native handle only once the window exists.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    const auto found = std::find_if(widgets.begin(), widgets.end(), [window](QWidget* widget) {
        return widget->windowHandle() == window;
    });
    if (found == widgets.end() || !(*found)->testAttribute(Qt::WA_TranslucentBackground)) return;
    QWidget* widget = *found;
    auto unblended = std::make_unique<X11UnblendedWindow>(widget, _connection);
    // Starts in the mode of the moment; later switches come through _onCompositingChanged.
    unblended->setUnblended(!_compositor.running());
    // Heard only while the compositor watch, and so this, is there.
    QObject::connect(window, &QObject::destroyed, &_compositor, [this, window] {
        _windows.erase(window);
        _twins.forget(window);
    });
    _windows.emplace(window, std::move(unblended));
}

void X11ShapedWindows::setTakesMouse(QWindow* overlay, bool takesMouse) {
    _twins.setTakesMouse(overlay, takesMouse);
}

std::vector<xcb_window_t> X11ShapedWindows::withCompanions(
    const std::vector<xcb_window_t>& order) const {
    std::vector<xcb_window_t> companions;
    companions.reserve(order.size());
    for (const xcb_window_t window : order) {
        // For order {A, B}, where A shows fresh ink in F and B has shown twin T, the result is {F,
        // A, B, T}.
        if (const xcb_window_t fresh = _freshInkWindowOf(window); fresh != XCB_NONE) {
            companions.push_back(fresh);
        }
        companions.push_back(window);
        if (const auto twin = _twins.shownTwinOf(window)) companions.push_back(*twin);
    }
    return companions;
}

xcb_window_t X11ShapedWindows::_freshInkWindowOf(xcb_window_t window) const {
    // Matched by native id, searching every kept window, since the map is keyed by QWindow.
    for (const auto& [qtWindow, unblended] : _windows) {
        if (unblended->window() == window) return unblended->freshInkWindow();
    }
    return XCB_NONE;
}

void X11ShapedWindows::_onCompositingChanged(bool running) {
    for (const auto& [window, unblended] : _windows) unblended->setUnblended(!running);
    _twins.setEnabled(!running);
    // Called last, so listeners see windows already switched.
    _compositingChanged(running);
}

}  // namespace quorvel::host
