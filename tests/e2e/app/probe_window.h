#pragma once

#include <string>

// A plain X client window that records the button presses it receives: what lies
// under the overlays. Kept apart because Xlib's macros clash with Qt and GoogleTest.
class ProbeWindow {
  public:
    // `colour` is 0xRRGGBB.
    ProbeWindow(const std::string& display, int x, int y, int width, int height,
                unsigned long colour = 0x3050a0);
    ~ProbeWindow();
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    bool valid() const { return _display != nullptr; }
    // The X window's handle, for tools that act on it as a user would.
    unsigned long id() const { return _window; }
    // Repaints the whole window in `colour` (0xRRGGBB); returns once the server has it.
    void setColour(unsigned long colour);
    // The presses that reached the window since the last call.
    int takeButtonPresses();

  private:
    struct _XDisplay* _display = nullptr;
    unsigned long _window = 0;
};
