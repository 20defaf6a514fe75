#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace quorvel::host::win32 {

// One line of white text on a dark rounded rectangle, centred on a point: a
// topmost, click-through popup that never takes focus.
class NativeTooltip {
  public:
    NativeTooltip() = default;
    ~NativeTooltip();
    NativeTooltip(const NativeTooltip&) = delete;
    NativeTooltip& operator=(const NativeTooltip&) = delete;

    void create(HINSTANCE instance);
    void destroy();
    bool show(const std::string& text, std::int32_t x, std::int32_t y);
    // False when there is no tooltip window.
    bool hide();
    HWND window() const { return _window; }

  private:
    void _render(int width, int height);

    HWND _window = nullptr;
    HFONT _font = nullptr;
    std::wstring _text;
};

}  // namespace quorvel::host::win32
