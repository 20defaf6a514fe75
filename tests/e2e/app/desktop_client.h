#pragma once

#include <optional>
#include <string>
#include <vector>

// An ordinary application window on the desktop, as the window manager sees one:
// managed (framed, raised when clicked, tiled by a tiling manager), asking for a
// place that the manager may change. It records the presses and keys it receives.
// Kept apart because Xlib's macros clash with Qt and GoogleTest.
class DesktopClient {
  public:
    struct Area {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // `colour` is 0xRRGGBB; a full-screen window asks the manager for the whole
    // display it is on. A `shape` makes the window only those rectangles of it
    // (window coordinates) from the start, as a shaped program (a clock, a pair of
    // eyes) is.
    DesktopClient(const std::string& display, Area wanted, unsigned long colour,
                  bool fullScreen = false, const std::vector<Area>& shape = {});
    ~DesktopClient();
    DesktopClient(const DesktopClient&) = delete;
    DesktopClient& operator=(const DesktopClient&) = delete;

    bool valid() const { return _display != nullptr; }
    unsigned long id() const { return _window; }
    // Where the window is on the root, once it is shown; empty before.
    std::optional<Area> shownArea();
    // The presses and typed keys that reached the window since the last call.
    int takeButtonPresses();
    int takeKeyPresses();
    bool hasKeyboardFocus();
    // Asks the window manager to activate the window as older tools do (`wmctrl -a`):
    // no source, no time.
    void requestActivation();
    // Whether the program's window `other` (a child of the root) is stacked above
    // this window's frame.
    bool isBelow(unsigned long other);

  private:
    void _readEvents();

    struct _XDisplay* _display = nullptr;
    unsigned long _window = 0;
    int _presses = 0;
    int _keys = 0;
};
