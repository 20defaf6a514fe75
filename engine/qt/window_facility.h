#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace quorvel::engine {

// Told when a window goes away, whoever destroyed it (the application, the user
// or the engine's shut-down). Not told when its own controller is dropped.
class WindowDelegate {
  public:
    virtual ~WindowDelegate() = default;
    virtual void onWindowDestroyed() {}
};

struct WindowRequest {
    int width = 0;  // in the toolkit's logical pixels; both must be positive
    int height = 0;
    std::string title;  // UTF-8
};

// The application's handle on one top-level window. Dropping the controller
// destroys the window if it still exists.
class WindowController {
  public:
    virtual ~WindowController() = default;

    // The native window id (the X11 window id on Linux); 0 once destroyed.
    virtual std::uint64_t nativeHandle() const = 0;
    // The native window's title in UTF-8; empty once destroyed.
    virtual std::string title() const = 0;
    virtual bool isDestroyed() const = 0;
    // Hides the window at once and destroys it when control returns to the event
    // loop, so it may be called from the window's own event handlers.
    virtual void destroy() = 0;
    // Puts the application's view into the window, filling it; the window owns it
    // from then on and replaces an earlier content. The window itself has a
    // translucent background: what the content leaves unpainted stays see-through.
    virtual void setContent(QWidget* content) = 0;
    // The top-level widget, for reading its screen, geometry and pixel ratio;
    // null once destroyed.
    virtual QWidget* widget() const = 0;
};

// Creates the application's top-level windows.
class WindowFacility {
  public:
    virtual ~WindowFacility() = default;
    // Creates and shows a top-level window with an alpha-capable surface.
    // Throws std::invalid_argument for a size that is not positive.
    virtual std::unique_ptr<WindowController> createWindow(
        const WindowRequest& request, std::unique_ptr<WindowDelegate> delegate) = 0;
};

}  // namespace quorvel::engine
