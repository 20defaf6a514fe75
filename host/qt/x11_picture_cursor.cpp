/*
 * Builds an ARGB X cursor from a QImage through the Render extension: the pixels are uploaded into
 * a depth-32 pixmap, wrapped in a Render picture of the matching direct format and turned into a
 * cursor, after which the picture, graphics context and pixmap used on the way are freed.
 */
#include "host/qt/x11_picture_cursor.h"

#include <xcb/render.h>

#include "host/qt/xcb_reply.h"

namespace quorvel::host {

namespace {

// Render's format of 32-bit pixels, alpha above red, green and blue: the layout of
// QImage's ARGB32 on this machine.
xcb_render_pictformat_t argb32Format(xcb_connection_t* connection) {
    const auto formats = ownedReply(xcb_render_query_pict_formats_reply(
        connection, xcb_render_query_pict_formats(connection), nullptr));
    if (!formats) return XCB_NONE;
    // Scans the server's picture formats for a direct one of depth 32 whose channels sit at shifts
    // 24, 16, 8 and 0 with 8-bit masks.
    for (auto format = xcb_render_query_pict_formats_formats_iterator(formats.get()); format.rem;
         xcb_render_pictforminfo_next(&format)) {
        const xcb_render_pictforminfo_t& info = *format.data;
        const xcb_render_directformat_t& direct = info.direct;
        if (info.type == XCB_RENDER_PICT_TYPE_DIRECT && info.depth == 32 &&
            direct.alpha_shift == 24 && direct.alpha_mask == 0xff && direct.red_shift == 16 &&
            direct.red_mask == 0xff && direct.green_shift == 8 && direct.green_mask == 0xff &&
            direct.blue_shift == 0 && direct.blue_mask == 0xff) {
            return info.id;
        }
    }
    return XCB_NONE;
}

}  // namespace

xcb_cursor_t createPictureCursor(xcb_connection_t* connection, const QImage& picture,
                                 QPoint hotSpot) {
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection, &xcb_render_id);
    // Without Render or with a null picture no cursor can be made, so XCB_NONE is returned before
    // any server resource is created.
    if (render == nullptr || render->present == 0 || picture.isNull()) return XCB_NONE;
    const xcb_render_pictformat_t format = argb32Format(connection);
    if (format == XCB_NONE) return XCB_NONE;
    // Render's cursors take premultiplied pixels; rows of 32-bit pixels need no padding.
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto width = static_cast<std::uint16_t>(pixels.width());
    const auto height = static_cast<std::uint16_t>(pixels.height());
    // The pixmap is created against the first screen's root, which only fixes the screen it
    // belongs to.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 32, pixmap, root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    // Z_PIXMAP at depth 32 sends the image's bytes unchanged, one 32-bit pixel each, so the byte
    // count is the whole premultiplied image.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, height, 0, 0, 0, 32,
                  static_cast<std::uint32_t>(pixels.sizeInBytes()), pixels.constBits());
    const xcb_render_picture_t source = xcb_generate_id(connection);
    xcb_render_create_picture(connection, source, pixmap, format, 0, nullptr);
    const xcb_cursor_t cursor = xcb_generate_id(connection);
    xcb_render_create_cursor(connection, cursor, source, static_cast<std::uint16_t>(hotSpot.x()),
                             static_cast<std::uint16_t>(hotSpot.y()));
    // The cursor keeps its own copy of the pixels.
    xcb_render_free_picture(connection, source);
    xcb_free_gc(connection, gc);
    xcb_free_pixmap(connection, pixmap);
    return cursor;
}

}  // namespace quorvel::host
