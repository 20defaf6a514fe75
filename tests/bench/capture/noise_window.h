#pragma once

#include <string>

// An override-redirect X window filled with random full-colour pixels: the
// hardest picture a screenshot can meet. Kept apart because Xlib's macros clash
// with Qt and Google Benchmark.
class NoiseWindow {
  public:
    NoiseWindow(const std::string& display, int width, int height);
    ~NoiseWindow();
    NoiseWindow(const NoiseWindow&) = delete;
    NoiseWindow& operator=(const NoiseWindow&) = delete;

    bool valid() const { return _display != nullptr; }
    // Presses and releases Ctrl+Alt+Shift and the key of `character` with XTest.
    void pressHotkey(char character);

  private:
    struct _XDisplay* _display = nullptr;
    unsigned long _window = 0;
    unsigned long _pixmap = 0;
};
