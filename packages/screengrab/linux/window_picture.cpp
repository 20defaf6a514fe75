/*
 * Wraps one window's contents as a RENDER picture, with its bounding shape as an XFixes region.
 * With redirection the picture is made on the window's named Composite pixmap; otherwise it reads
 * the window itself, subwindows included. shownAt gives the part of a rectangle the window covers,
 * and drawOnto composites it there. release frees what the constructor made, and the destructor
 * calls it.
 */
#include "window_picture.h"

#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrender.h>

namespace screengrab {
namespace {

// An 8-bit picture of `width` x `height` pixels, or of 1 bit; freed with it.
struct MaskPicture {
    // The root only picks the screen. The depth must match the format: 8 with A8, 1 with A1.
    // Copying is deleted, so each handle is freed once.
    MaskPicture(Display* on, int width, int height, int depth, int standardFormat)
        : display(on),
          pixmap(XCreatePixmap(on, DefaultRootWindow(on), width, height, depth)),
          picture(XRenderCreatePicture(on, pixmap, XRenderFindStandardFormat(on, standardFormat), 0,
                                       nullptr)) {}
    ~MaskPicture() {
        XRenderFreePicture(display, picture);
        XFreePixmap(display, pixmap);
    }
    MaskPicture(const MaskPicture&) = delete;
    MaskPicture& operator=(const MaskPicture&) = delete;

    Display* display;
    Pixmap pixmap;
    Picture picture;
};

}  // namespace

WindowPicture::WindowPicture(XConnection& connection, const WindowState& window, bool redirected)
    : _display(connection.display()), _border(window.border) {
    const XRenderPictFormat* format = XRenderFindVisualFormat(_display, window.visual);
    if (!format) return;
    // Only a format with an alpha channel makes the window blend.
    _translucent = format->direct.alphaMask != 0;
    _shape = XFixesCreateRegionFromWindow(_display, window.id, WindowRegionBounding);
    if (redirected) {
        // The named pixmap holds the window with its border, so its origin stays at the outer
        // corner.
        _pixmap = XCompositeNameWindowPixmap(_display, window.id);
    } else {
        XRenderPictureAttributes attributes{};
        // IncludeInferiors also draws the window's subwindows.
        attributes.subwindow_mode = IncludeInferiors;
        _picture = XRenderCreatePicture(_display, window.id, format, CPSubwindowMode, &attributes);
        _origin = -window.border;  // a window picture starts inside the border
    }
    if (!connection.sync()) {
        // Gone: what was made of it is given back, and no error of that stays.
        release();
        // This sync lets the frees reach the server; any errors they raise are then dropped.
        connection.sync();
        connection.forgetFailure();
        return;
    }
    // Made only once the sync has shown the pixmap exists.
    if (_pixmap) _picture = XRenderCreatePicture(_display, _pixmap, format, 0, nullptr);
}

WindowPicture::~WindowPicture() {
    release();
}

XserverRegion WindowPicture::shapeAt(int left, int top) const {
    const XserverRegion shape = XFixesCreateRegion(_display, nullptr, 0);
    XFixesCopyRegion(_display, shape, _shape);
    // The copy leaves the stored shape untranslated. The border is added because the shape starts
    // inside it. The caller destroys the result.
    XFixesTranslateRegion(_display, shape, left + _border, top + _border);
    return shape;
}

XserverRegion WindowPicture::shownAt(int left, int top, const Rect& visible, bool blended) const {
    XRectangle box{static_cast<short>(visible.x), static_cast<short>(visible.y),
                   static_cast<unsigned short>(visible.width),
                   static_cast<unsigned short>(visible.height)};
    const XserverRegion shown = XFixesCreateRegion(_display, &box, 1);
    const XserverRegion shape = shapeAt(left, top);
    XFixesIntersectRegion(_display, shown, shown, shape);
    XFixesDestroyRegion(_display, shape);
    // A zero-size mask pixmap cannot be made, so an empty rectangle skips this.
    if (blended && _translucent && !visible.empty()) {
        const XserverRegion nonTransparent = nonTransparentAt(left, top, visible);
        XFixesIntersectRegion(_display, shown, shown, nonTransparent);
        XFixesDestroyRegion(_display, nonTransparent);
    }
    return shown;
}

// Found on the server: 127 plus a pixel's alpha reaches 128, the one bit a 1-bit
// picture keeps, exactly when the alpha is not 0; the set bits become the region.
XserverRegion WindowPicture::nonTransparentAt(int left, int top, const Rect& visible) const {
    // With every level at 127, alpha 0 keeps the bit clear and alpha 1 gives 128. The add
    // saturates, so alpha 255 stays 255.
    const MaskPicture levels(_display, visible.width, visible.height, 8, PictStandardA8);
    constexpr XRenderColor kBelowHalf{0, 0, 0, 0x7f7f};
    XRenderFillRectangle(_display, PictOpSrc, levels.picture, &kBelowHalf, 0, 0, visible.width,
                         visible.height);
    XRenderComposite(_display, PictOpAdd, _picture, None, levels.picture,
                     visible.x - left + _origin, visible.y - top + _origin, 0, 0, 0, 0,
                     visible.width, visible.height);
    const MaskPicture bits(_display, visible.width, visible.height, 1, PictStandardA1);
    XRenderComposite(_display, PictOpSrc, levels.picture, None, bits.picture, 0, 0, 0, 0, 0, 0,
                     visible.width, visible.height);
    const XserverRegion region = XFixesCreateRegionFromBitmap(_display, bits.pixmap);
    // The bitmap's region is in mask coordinates and moves back to root coordinates.
    XFixesTranslateRegion(_display, region, visible.x, visible.y);
    return region;
}

void WindowPicture::drawOnto(Picture target, int left, int top, const Rect& visible,
                             XserverRegion clip) const {
    const XserverRegion shape = clip ? None : shapeAt(left, top);
    XFixesSetPictureClipRegion(_display, target, 0, 0, clip ? clip : shape);
    // Source positions map root to picture: drawn unredirected at left 100 with border 2, root x
    // 150 reads picture x 48.
    XRenderComposite(_display, _translucent ? PictOpOver : PictOpSrc, _picture, None, target,
                     visible.x - left + _origin, visible.y - top + _origin, 0, 0, visible.x,
                     visible.y, visible.width, visible.height);
    // Cleared so later draws on the target are not clipped.
    XFixesSetPictureClipRegion(_display, target, 0, 0, None);
    if (shape) XFixesDestroyRegion(_display, shape);
}

void WindowPicture::release() {
    // Each handle is freed only when set and then reset, so a second release frees nothing again.
    if (_picture) XRenderFreePicture(_display, _picture);
    if (_pixmap) XFreePixmap(_display, _pixmap);
    if (_shape) XFixesDestroyRegion(_display, _shape);
    _picture = None;
    _pixmap = None;
    _shape = None;
}

}  // namespace screengrab
