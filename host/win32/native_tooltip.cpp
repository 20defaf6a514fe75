/*
 * Draws a single-line tooltip into a layered popup with per-pixel alpha. create registers the
 * class and builds the font and window. show measures the text, sizes the window and centres it
 * horizontally on the given point, then renders it. _render and pixels both go through _paint,
 * which fills a rounded shape, draws white text and turns the brightness the text added into
 * alpha. ScreenBitmap is the scoped 32-bit surface each paint draws into and releases on scope
 * exit; the window and font live from create until destroy or destruction.
 */
#include "host/win32/native_tooltip.h"

#include <algorithm>

#include "host/host_log.h"
#include "host/win32/win32_text.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");

constexpr wchar_t kClassName[] = L"QuorvelTooltip";
// The starting width of the rectangle that show passes to DrawTextW when measuring.
constexpr int kMeasureWidth = 300;
constexpr int kInsetX = 12;
constexpr int kInsetY = 6;
// The text's box plus the insets; one pixel more each way vertically for descenders.
constexpr int kPaddingWidth = 24;
constexpr int kPaddingHeight = 14;
constexpr int kCorner = 8;
constexpr std::uint32_t kBackground = 0xF02A2A2D;

// No custom handling is needed, because the window only ever shows what _render pushes through
// UpdateLayeredWindow.
LRESULT CALLBACK tooltipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Whether pixel (i, j) of a width x height rectangle lies inside its rounded corners.
bool insideRoundedRect(int i, int j, int width, int height) {
    // Each corner compares the pixel's offset from a point inside that corner against a radius of
    // kCorner. Here i is the row and j the column. Example: pixel (0, 0) gives dx = dy = 7, and 98
    // > 64, so it is cut. Pixel (0, 7) gives dx = 0 and dy = 7, and 49 <= 64, so it is kept.
    const int last = kCorner - 1;
    int dx = 0;
    int dy = 0;
    if (i < kCorner && j < kCorner) {
        dx = last - j;
        dy = last - i;
    } else if (j >= width - kCorner && i < kCorner) {
        dx = j - (width - kCorner);
        dy = last - i;
    } else if (j < kCorner && i >= height - kCorner) {
        dx = last - j;
        dy = i - (height - kCorner);
    } else if (j >= width - kCorner && i >= height - kCorner) {
        dx = j - (width - kCorner);
        dy = i - (height - kCorner);
    } else {
        // Pixels outside the four corner squares are always inside.
        return true;
    }
    return dx * dx + dy * dy <= kCorner * kCorner;
}

// Text drawing leaves alpha alone; the brightness it added becomes coverage.
void raiseTextAlpha(std::uint32_t* pixels, int width, int height) {
    // With height 12 or less, there are no rows between the vertical insets.
    if (height - kInsetY <= kInsetY) return;
    for (int i = kInsetY; i <= height - kInsetY - 1; ++i) {
        for (int j = kInsetX; j <= width - kInsetX - 1; ++j) {
            std::uint32_t& pixel = pixels[i * width + j];
            const int red = static_cast<int>((pixel >> 16) & 0xFF);
            const int green = static_cast<int>((pixel >> 8) & 0xFF);
            const int blue = static_cast<int>(pixel & 0xFF);
            // Pixels no brighter than these thresholds in every channel keep their alpha.
            if (red <= 42 && green <= 42 && blue <= 45) continue;
            // Example: a white pixel (255, 255, 255) adds (765 - 129) / 3 = 212 to its current
            // alpha, and the sum is then clamped to 0..255.
            const int alpha = static_cast<int>(pixel >> 24) + (red + green + blue - 129) / 3;
            pixel = (pixel & 0x00FFFFFF) |
                    (static_cast<std::uint32_t>(std::clamp(alpha, 0, 255)) << 24);
        }
    }
}

}  // namespace

NativeTooltip::~NativeTooltip() {
    destroy();
}

void NativeTooltip::create(HINSTANCE instance) {
    // Calling create while a window exists does nothing.
    if (_window != nullptr) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = tooltipWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    // An already registered class is reused, so a create after destroy still proceeds.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        log.error("Failed to register tooltip class: " + std::to_string(GetLastError()));
        return;
    }
    // A negative height asks GDI for a character height of 16 pixels rather than a cell height.
    _font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    _window = CreateWindowExW(
        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
        kClassName, L"", WS_POPUP, 0, 0, 100, 30, nullptr, nullptr, instance, nullptr);
    if (_window == nullptr) {
        log.error("Failed to create native tooltip window: " + std::to_string(GetLastError()));
        return;
    }
    log.line("Native tooltip window created (HWND: " + hexHandle(toHandle(_window)) + ")");
    // WDA_NONE leaves the tooltip visible to screen capture.
    SetWindowDisplayAffinity(_window, WDA_NONE);
}

void NativeTooltip::destroy() {
    if (_window != nullptr) DestroyWindow(_window);
    if (_font != nullptr) DeleteObject(_font);
    // Only logs when something was actually released, so repeated calls are silent no-ops.
    if (_window != nullptr || _font != nullptr) {
        log.line("Native tooltip window destroyed");
    }
    _window = nullptr;
    _font = nullptr;
}

bool NativeTooltip::show(const std::string& text, std::int32_t x, std::int32_t y) {
    if (_window == nullptr) {
        log.error("ShowNativeTooltip: Tooltip window not created");
        return false;
    }
    _text = utf8ToWide(text);
    // The call is refused whenever the conversion yields no text, whatever the cause.
    if (_text.empty()) {
        log.error("ShowNativeTooltip: Failed to convert text");
        return false;
    }
    // DT_CALCRECT only measures: it sets the rectangle's right and bottom to the text's extent. If
    // no context can be had, the rectangle keeps right 300 and bottom 0.
    RECT measured{0, 0, kMeasureWidth, 0};
    if (HDC context = GetDC(_window)) {
        const HGDIOBJ previousFont = SelectObject(context, _font);
        DrawTextW(context, _text.c_str(), static_cast<int>(_text.size()), &measured,
                  DT_CALCRECT | DT_NOPREFIX);
        SelectObject(context, previousFont);
        ReleaseDC(_window, context);
    }
    // Example: text measuring 120 x 21 gives a 144 x 35 window. For x = 500 its left edge is 500 -
    // 72 = 428, and y becomes the top edge.
    const int width = measured.right + kPaddingWidth;
    const int height = measured.bottom + kPaddingHeight;
    const int left = x - width / 2;
    // The window is placed and shown first; its pixels only arrive with UpdateLayeredWindow in
    // _render.
    SetWindowPos(_window, HWND_TOPMOST, left, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    _render(width, height);
    log.line("Showing tooltip: \"" + text + "\" at (" + std::to_string(left) + ", " +
             std::to_string(y) + ") size " + std::to_string(width) + "x" + std::to_string(height));
    return true;
}

bool NativeTooltip::hide() {
    if (_window == nullptr) return false;
    ShowWindow(_window, SW_HIDE);
    return true;
}

// Paints the current text into a fresh bitmap at the caller's size, apart from the window. Returns
// an empty vector when the bitmap cannot be made.
std::vector<std::uint32_t> NativeTooltip::pixels(int width, int height) const {
    const ScreenBitmap bitmap(width, height);
    if (!bitmap.valid()) return {};
    _paint(bitmap, width, height);
    return std::vector<std::uint32_t>(
        bitmap.pixels(), bitmap.pixels() + static_cast<std::ptrdiff_t>(width) * height);
}

void NativeTooltip::_paint(const ScreenBitmap& bitmap, int width, int height) const {
    std::uint32_t* pixels = bitmap.pixels();
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            // Outside the corners a pixel is zero, which is fully transparent.
            pixels[i * width + j] = insideRoundedRect(i, j, width, height) ? kBackground : 0;
        }
    }
    HDC context = bitmap.context();
    const HGDIOBJ previousFont = SelectObject(context, _font);
    SetBkMode(context, TRANSPARENT);
    SetTextColor(context, RGB(255, 255, 255));
    // The text is confined to the insets, the same bounds that raiseTextAlpha scans.
    RECT textRect{kInsetX, kInsetY, width - kInsetX, height - kInsetY};
    DrawTextW(context, _text.c_str(), static_cast<int>(_text.size()), &textRect,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    // GDI may batch its drawing, so the flush puts the text into the pixel memory before that
    // memory is read directly.
    GdiFlush();
    SelectObject(context, previousFont);
    raiseTextAlpha(pixels, width, height);
}

void NativeTooltip::_render(int width, int height) {
    const ScreenBitmap bitmap(width, height);
    if (!bitmap.valid()) return;
    _paint(bitmap, width, height);
    POINT source{0, 0};
    SIZE size{width, height};
    // Constant alpha is 255 and AC_SRC_ALPHA is set, so each pixel's own alpha decides its
    // opacity.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(_window, bitmap.screen(), nullptr, &size, bitmap.context(), &source, 0,
                        &blend, ULW_ALPHA);
}

ScreenBitmap::ScreenBitmap(int width, int height)
    : _screen(GetDC(nullptr)), _context(CreateCompatibleDC(_screen)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    _bitmap = CreateDIBSection(_screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // On failure _pixels stays null, so valid() is false and nothing is selected into the context.
    if (_bitmap == nullptr || bits == nullptr) return;
    _pixels = static_cast<std::uint32_t*>(bits);
    _previous = SelectObject(_context, _bitmap);
}

ScreenBitmap::~ScreenBitmap() {
    // The original object goes back into the context before the bitmap is deleted, because a
    // bitmap still selected into a context cannot be deleted.
    if (_previous != nullptr) SelectObject(_context, _previous);
    if (_bitmap != nullptr) DeleteObject(_bitmap);
    DeleteDC(_context);
    ReleaseDC(nullptr, _screen);
}

}  // namespace quorvel::host::win32
