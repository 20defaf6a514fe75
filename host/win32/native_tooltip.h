#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::host::win32 {

// A 32-bit top-down bitmap, selected into a memory context compatible with the
// screen; pixels start cleared.
class ScreenBitmap {
  public:
    ScreenBitmap(int width, int height);
    ~ScreenBitmap();
    ScreenBitmap(const ScreenBitmap&) = delete;
    ScreenBitmap& operator=(const ScreenBitmap&) = delete;

    bool valid() const { return _pixels != nullptr; }
    HDC screen() const { return _screen; }
    HDC context() const { return _context; }
    std::uint32_t* pixels() const { return _pixels; }

  private:
    HDC _screen;
    HDC _context;
    HBITMAP _bitmap = nullptr;
    HGDIOBJ _previous = nullptr;
    std::uint32_t* _pixels = nullptr;
};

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
    // The premultiplied pixels of the last text at that size, rows top to bottom.
    std::vector<std::uint32_t> pixels(int width, int height) const;

  private:
    void _render(int width, int height);
    void _paint(const ScreenBitmap& bitmap, int width, int height) const;

    HWND _window = nullptr;
    HFONT _font = nullptr;
    std::wstring _text;
};

}  // namespace quorvel::host::win32
