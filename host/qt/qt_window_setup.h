#pragma once

#include <Qt>
#include <string>

#include "host/window_registry.h"

class QWidget;
class QWindow;

namespace quorvel::host {

class QtDisplayList;

// Gives a window of the application its configuration by title: the toolbar
// stays on top without a frame, outside the window manager; an overlay likewise,
// lets the mouse through and covers its display; windows registered by title get the registered
// configuration.
class QtWindowSetup {
  public:
    QtWindowSetup(WindowRegistry& registry, QtDisplayList& displays)
        : _registry(registry), _displays(displays) {}

    // Before the native window exists: on X11 a change of the stays-on-top flag
    // makes Qt recreate the native window when it is next shown, under a new id,
    // so the flags must be there from the start.
    void prepare(QWidget* window, const std::string& title);
    // Once the native window exists and is tracked, before it is mapped.
    void apply(QWindow* window, WindowRegistry::Role role, const std::string& title);
    // A dialog of the program (a file dialog, a message box) once its native window
    // exists, before it is mapped.
    static void applyToDialog(QWindow* dialog);

  private:
    Qt::WindowFlags _flagsForTitle(const std::string& title) const;
    void _placeOverlay(QWindow* window, std::int32_t displayIndex);

    WindowRegistry& _registry;
    QtDisplayList& _displays;
};

}  // namespace quorvel::host
