#include "host/qt/qt_window_setup.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "host/host_log.h"
#include "host/qt/qt_display_list.h"
#include "host/qt/qt_window_lookup.h"

namespace quorvel::host {

namespace {

const LogTag log("[WindowManager]");

// Kept out of the window manager's hands: managers frame windows (and the frame
// takes the clicks an overlay lets through), raise the one clicked above the
// toolbar, or tile them. The program stacks them itself.
constexpr Qt::WindowFlags kKeptOnTop =
    Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;

bool contains(const std::string& title, const char* fragment) {
    return title.find(fragment) != std::string::npos;
}

}  // namespace

Qt::WindowFlags QtWindowSetup::_flagsForTitle(const std::string& title) const {
    Qt::WindowFlags flags;
    if (contains(title, contract::kToolbarTitle)) {
        flags = kKeptOnTop;
    } else if (contains(title, contract::kOverlayTitle)) {
        flags = kKeptOnTop | Qt::WindowTransparentForInput;
    }
    if (_registry.isPanelTitle(title)) flags |= kKeptOnTop;
    if (const std::optional<OverlayConfig> config = _registry.overlayConfig(title)) {
        if (!config->focusable) flags |= Qt::WindowDoesNotAcceptFocus;
        if (config->passthrough) flags |= Qt::WindowTransparentForInput;
    }
    return flags;
}

void QtWindowSetup::prepare(QWidget* window, const std::string& title) {
    const Qt::WindowFlags flags = _flagsForTitle(title);
    if (flags) window->overrideWindowFlags(window->windowFlags() | flags);
}

void QtWindowSetup::apply(QWindow* window, WindowRegistry::Role role, const std::string& title) {
    const Qt::WindowFlags flags = _flagsForTitle(title);
    // Already there for windows prepared before creation; then this changes nothing.
    for (const Qt::WindowType flag :
         {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::X11BypassWindowManagerHint,
          Qt::WindowTransparentForInput, Qt::WindowDoesNotAcceptFocus}) {
        if (flags.testFlag(flag) && !window->flags().testFlag(flag)) {
            setWindowFlag(window, flag, true);
        }
    }

    if (role == WindowRegistry::Role::secondary) {
        _placeOverlay(window, parseDisplayIndexFromTitle(title));
    }
    if (_registry.isTitleless(title)) {
        log.line("Applying titleless configuration to: \"" + title + "\"");
    }
    if (_registry.isPanelTitle(title)) _registry.addPanel(handleOf(window));
    if (const std::optional<OverlayConfig> config = _registry.overlayConfig(title)) {
        log.line("Overlay config applied - focusable: " + boolText(config->focusable) +
                 ", passthrough: " + boolText(config->passthrough));
    }
}

void QtWindowSetup::applyToDialog(QWindow* dialog) {
    // Above the overlays like the windows it belongs to, so out of the window
    // manager's hands as they are; the program gives it the keyboard.
    if (!dialog->flags().testFlag(Qt::X11BypassWindowManagerHint)) {
        setWindowFlag(dialog, Qt::X11BypassWindowManagerHint, true);
    }
}

void QtWindowSetup::_placeOverlay(QWindow* window, std::int32_t displayIndex) {
    // "(Display 0)" asks for the display the window is on.
    QScreen* screen = displayIndex < 0
                          ? window->screen()
                          : _displays.screenForDisplayIndex(static_cast<std::size_t>(displayIndex));
    if (screen == nullptr) {
        log.error("SetupSecondaryWindow: no display for index " + std::to_string(displayIndex));
        return;
    }
    // The geometry alone moves it there: a new screen could make Qt recreate the
    // native window, and with it its handle.
    window->setGeometry(screen->geometry());
}

}  // namespace quorvel::host
