#include "left_out_witness.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <functional>

#include "screen_composer.h"
#include "window_picture.h"

namespace screengrab {
namespace {

// Within a frame that still shows the window, a pixel may have changed since the
// manager painted it (a button the pointer left): nearly all, not all, must agree.
constexpr double kStillShown = 0.99;
constexpr std::uint32_t kOpaque = 0xff;
// A frame is painted whole: this many of the window's pixels tell it as well as all.
constexpr std::size_t kEnoughPixels = 4096;
// A translucent pixel of at least this alpha changes what the screen shows there
// (a faint one may not, and would then tell no frame from another).
constexpr std::uint32_t kSeenThrough = 0x40;

// The ARGB pixels, row by row, of a `width` x `height` picture that `draw` fills;
// empty when the server could not give them.
std::vector<std::uint32_t> readPixels(Display* display, int width, int height,
                                      const std::function<void(Picture)>& draw) {
    const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), width, height, 32);
    const Picture picture = XRenderCreatePicture(
        display, pixmap, XRenderFindStandardFormat(display, PictStandardARGB32), 0, nullptr);
    draw(picture);
    XImage* image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    if (image) {
        pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)));
            }
        }
        XDestroyImage(image);
    }
    XRenderFreePicture(display, picture);
    XFreePixmap(display, pixmap);
    return pixels;
}

}  // namespace

LeftOutWitness::LeftOutWitness(XConnection& connection, const WindowState& window,
                               const Rect& shown)
    : _display(connection.display()) {
    const WindowPicture picture(connection, window, true);
    if (!picture.valid() || shown.empty()) {
        connection.forgetFailure();  // a window closed meanwhile tells nothing
        return;
    }
    // The window's pixels at its place on the screen, drawn as the manager draws them.
    const std::vector<std::uint32_t> pixels =
        readPixels(_display, shown.width, shown.height, [&](Picture canvas) {
            constexpr XRenderColor kTransparent{0, 0, 0, 0};
            XRenderFillRectangle(_display, PictOpSrc, canvas, &kTransparent, 0, 0, shown.width,
                                 shown.height);
            picture.drawOnto(canvas, window.outer.x - shown.x, window.outer.y - shown.y,
                             {0, 0, shown.width, shown.height});
        });
    connection.forgetFailure();
    if (keep(pixels, shown, kOpaque)) return;
    if (keep(pixels, shown, kSeenThrough)) takeColoursFromScreen();
}

bool LeftOutWitness::keep(const std::vector<std::uint32_t>& pixels, const Rect& shown,
                          std::uint32_t alpha) {
    // Only the kept pixels' bounds are read again from the screen.
    int left = shown.width, top = shown.height, right = 0, bottom = 0;
    for (std::size_t offset = 0; offset < pixels.size(); ++offset) {
        // Whole rows, so that a window filled all over is read again as a band.
        if (offset % shown.width == 0 && _kept.size() >= kEnoughPixels) break;
        if (pixels[offset] >> 24 < alpha) continue;
        const int x = static_cast<int>(offset % shown.width);
        const int y = static_cast<int>(offset / shown.width);
        _kept.push_back({x, y, pixels[offset] & 0xffffff});
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    if (_kept.empty()) return false;
    _bounds = {shown.x + left, shown.y + top, right - left, bottom - top};
    for (Pixel& pixel : _kept) {
        pixel.x -= left;
        pixel.y -= top;
    }
    return true;
}

void LeftOutWitness::takeColoursFromScreen() {
    const std::vector<std::uint32_t> screen = screenPixels();
    if (screen.empty()) {
        _kept.clear();
        return;
    }
    for (Pixel& pixel : _kept) {
        pixel.rgb = screen[static_cast<std::size_t>(pixel.y) * _bounds.width + pixel.x] & 0xffffff;
    }
}

std::vector<std::uint32_t> LeftOutWitness::screenPixels() const {
    std::vector<std::uint32_t> pixels =
        readPixels(_display, _bounds.width, _bounds.height,
                   [this](Picture copy) { copyScreen(_display, copy, _bounds); });
    if (pixels.size() != static_cast<std::size_t>(_bounds.width) * _bounds.height) pixels.clear();
    return pixels;
}

bool LeftOutWitness::stillShown() const {
    if (_kept.empty()) return false;
    const std::vector<std::uint32_t> pixels = screenPixels();
    if (pixels.empty()) return false;
    std::size_t alike = 0;
    for (const Pixel& pixel : _kept) {
        alike += (pixels[static_cast<std::size_t>(pixel.y) * _bounds.width + pixel.x] & 0xffffff) ==
                 pixel.rgb;
    }
    return static_cast<double>(alike) >= kStillShown * static_cast<double>(_kept.size());
}

}  // namespace screengrab
