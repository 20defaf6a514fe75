/*
 * Converts 0xRRGGBB colours to the root visual's pixel values and copies the root window into a
 * QImage with 8 bits a channel. Channel takes a colour's bit position and range from an X mask and
 * rescales values between 8 bits and that range, rounding to the nearest step. RootPixels owns one
 * display connection, opened in its constructor and closed in its destructor. depth returns 0 and
 * read returns a null image when that connection failed.
 */
#include "root_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace {

// A channel of `width` bits at `shift`, and its conversion from and to 8 bits.
struct Channel {
    // shift is the mask's lowest set bit and maximum is the mask moved down to bit 0: a mask of
    // 0x3FF00000 gives shift 20 and maximum 1023.
    explicit Channel(unsigned long mask)
        : shift(std::countr_zero(mask)), maximum(mask >> std::countr_zero(mask)) {}

    unsigned long fromEightBits(unsigned long value) const {
        // Adding 127 before dividing by 255 rounds to the nearest step: 128 at maximum 1023 gives
        // (130944 + 127) / 255 = 514.
        return ((value * maximum + 127) / 255) << shift;
    }
    int toEightBits(unsigned long pixel) const {
        // The inverse rounds by adding half of maximum: 514 gives (131070 + 511) / 1023 = 128, so
        // a round trip keeps the value.
        return static_cast<int>((((pixel >> shift) & maximum) * 255 + maximum / 2) / maximum);
    }

    int shift;
    unsigned long maximum;
};

}  // namespace

unsigned long rootPixelOf(Display* display, unsigned long colour) {
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    return Channel(visual->red_mask).fromEightBits((colour >> 16) & 0xFF) |
           Channel(visual->green_mask).fromEightBits((colour >> 8) & 0xFF) |
           Channel(visual->blue_mask).fromEightBits(colour & 0xFF);
}

RootPixels::RootPixels(const std::string& display) : _display(XOpenDisplay(display.c_str())) {}

RootPixels::~RootPixels() {
    if (_display != nullptr) XCloseDisplay(_display);
}

int RootPixels::depth() const {
    return _display == nullptr ? 0 : DefaultDepth(_display, DefaultScreen(_display));
}

QImage RootPixels::read() const {
    if (_display == nullptr) return {};
    // The root's size now: the display's record keeps the one it had at the start.
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(_display, DefaultRootWindow(_display), &root, &x, &y, &width, &height,
                      &border, &depth)) {
        return {};
    }
    XImage* image = XGetImage(_display, root, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    // The masks come from the returned image, so decoding follows the pixel format the server
    // actually sent.
    const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    QImage result(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    for (y = 0; y < result.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (x = 0; x < result.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            row[x] =
                qRgb(red.toEightBits(pixel), green.toEightBits(pixel), blue.toEightBits(pixel));
        }
    }
    // QImage holds its own copy of the pixels, so the X image can be freed before returning.
    XDestroyImage(image);
    return result;
}
