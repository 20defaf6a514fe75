#include "host/qt/x11_window_shape.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "eventually.h"
#include "host/qt/xcb_reply.h"
#include "private_x_server.h"

extern quorvel::testing::PrivateXServer* gRig;

namespace quorvel::host {
namespace {

// The window, and the row above it, on the first display.
const QRect kWindow(300, 200, 64, 48);
const QRect kLooked = kWindow.adjusted(0, -1, 0, 0);

// The screen's 32-bit visual with alpha, as the overlays use.
xcb_visualid_t argbVisual(const xcb_screen_t* screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32) continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return visuals.data->visual_id;
        }
    }
    return XCB_NONE;
}

// A 32-bit window with alpha shaped by X11WindowShape to the pixels of a picture,
// and the screen read where it is. The window shows its pixels as an overlay shows
// Qt's backing store: each frame is sent once the shape took it, and what comes
// into view is repainted (by the server here, from the window's background).
class X11WindowShapeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (gRig == nullptr) GTEST_SKIP() << "no X display with the rig's two displays";
        // Shapes are what shows only without a compositing manager, as they are used.
        ASSERT_TRUE(gRig->setCompositor(false));
        _compositorStopped = true;
        _connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(_connection), 0);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        _root = screen->root;
        const xcb_visualid_t visual = argbVisual(screen);
        ASSERT_NE(visual, XCB_NONE) << "the rig has no 32-bit visual";
        _desktop = this->screen();
        _window = createWindow(visual, kWindow);
        _shape.emplace(_connection);
        _pixels.fill(Qt::transparent);
        // Shaped before it shows, as the overlays are.
        _shape->reshape(_window, _pixels, {_pixels.rect()});
        xcb_map_window(_connection, _window);
        xcb_flush(_connection);
    }
    void TearDown() override {
        _shape.reset();
        if (_connection != nullptr) xcb_disconnect(_connection);
        if (_compositorStopped) gRig->setCompositor(true);
    }

    // An override-redirect window of 32 bits over `area`, whose background holds
    // the pixels it shows.
    xcb_window_t createWindow(xcb_visualid_t visual, const QRect& area) {
        const xcb_colormap_t colormap = xcb_generate_id(_connection);
        xcb_create_colormap(_connection, XCB_COLORMAP_ALLOC_NONE, colormap, _root, visual);
        const xcb_window_t window = xcb_generate_id(_connection);
        _background = xcb_generate_id(_connection);
        xcb_create_pixmap(_connection, 32, _background, _root,
                          static_cast<std::uint16_t>(area.width()),
                          static_cast<std::uint16_t>(area.height()));
        _gc = xcb_generate_id(_connection);
        xcb_create_gc(_connection, _gc, _background, 0, nullptr);
        const std::uint32_t values[] = {_background, 0, 1, colormap};
        xcb_create_window(
            _connection, 32, window, _root, static_cast<std::int16_t>(area.x()),
            static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
            static_cast<std::uint16_t>(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
            values);
        return window;
    }

    // The screen over kLooked, colours only.
    QImage screen() {
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(_connection,
                                xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, _root,
                                              static_cast<std::int16_t>(kLooked.x()),
                                              static_cast<std::int16_t>(kLooked.y()),
                                              static_cast<std::uint16_t>(kLooked.width()),
                                              static_cast<std::uint16_t>(kLooked.height()), ~0u),
                                nullptr);
        if (reply == nullptr) return {};
        // The rig's displays are of 24 bits in 32-bit pixels.
        const QImage image(xcb_get_image_data(reply), kLooked.width(), kLooked.height(),
                           QImage::Format_RGB32);
        QImage copy = image.copy();
        std::free(reply);
        return copy;
    }

    // What the screen must show: the window's pixels as stored where they paint,
    // the desktop elsewhere, the row above the window included.
    QImage expected() const {
        QImage shown = _desktop.copy();
        for (int y = 0; y < _pixels.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(_pixels.constScanLine(y));
            for (int x = 0; x < _pixels.width(); ++x) {
                if (qAlpha(row[x]) != 0) shown.setPixel(x, y + 1, row[x]);
            }
        }
        return shown;
    }

    // One frame: `area` of the pixels repainted, shaped, then sent.
    void frame(const QRect& area) {
        _shape->reshape(_window, _pixels, {area});
        const QRect sent = area & _pixels.rect();
        const QImage part = _pixels.copy(sent);
        xcb_put_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, _background, _gc,
                      static_cast<std::uint16_t>(sent.width()),
                      static_cast<std::uint16_t>(sent.height()),
                      static_cast<std::int16_t>(sent.x()), static_cast<std::int16_t>(sent.y()), 0,
                      32, static_cast<std::uint32_t>(part.sizeInBytes()), part.constBits());
        xcb_clear_area(_connection, 0, _window, static_cast<std::int16_t>(sent.x()),
                       static_cast<std::int16_t>(sent.y()),
                       static_cast<std::uint16_t>(sent.width()),
                       static_cast<std::uint16_t>(sent.height()));
        xcb_flush(_connection);
    }

    void paint(const QRect& area, QColor colour) {
        QPainter painter(&_pixels);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, 3));
        painter.drawLine(area.topLeft(), area.bottomRight());
        painter.fillRect(area.adjusted(area.width() / 2, 0, 0, -area.height() / 2), colour);
        painter.end();
        // The pen's square caps reach past the line's ends.
        frame(area.adjusted(-4, -4, 4, 4));
    }

    void clear() {
        _pixels.fill(Qt::transparent);
        frame(_pixels.rect());
    }

    bool showsExpected() {
        const QImage want = expected();
        return screen() == want;
    }

    bool _compositorStopped = false;
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = XCB_NONE;
    xcb_window_t _window = XCB_NONE;
    xcb_pixmap_t _background = XCB_NONE;
    xcb_gcontext_t _gc = XCB_NONE;
    QImage _desktop;
    QImage _pixels{kWindow.size(), QImage::Format_ARGB32_Premultiplied};
    std::optional<X11WindowShape> _shape;
};

// Ink drawn, drawn over, partly erased and cleared, the erase and the clear
// each after ink that was only added: the screen shows exactly what the window
// paints, its newest ink included, nothing above it, and the desktop again after
// the clear.
TEST_F(X11WindowShapeTest, TheWindowShowsExactlyWhatItPaints) {
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "a window that paints nothing shows";
    paint(QRect(2, 0, 40, 30), Qt::red);
    paint(QRect(30, 20, 30, 25), Qt::blue);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "the drawing does not show as painted";
    paint(QRect(10, 5, 20, 20), Qt::green);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "ink drawn over the newest ink does not show";
    paint(QRect(0, 0, 36, 24), Qt::transparent);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "the erased part still shows";
    paint(QRect(5, 30, 20, 15), Qt::magenta);
    paint(QRect(0, 10, 50, 10), Qt::yellow);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "ink drawn over older ink does not show";
    clear();
    EXPECT_TRUE(testing::eventually([&] { return screen() == _desktop; }))
        << "the desktop is not back after the clear";
}

// A window that covered the ink moves away: the newest ink and the older ink show
// again as they were, and the desktop between them.
TEST_F(X11WindowShapeTest, InkComesBackWhereAWindowMovesAway) {
    paint(QRect(2, 0, 40, 30), Qt::red);
    paint(QRect(0, 0, 4, 4), Qt::transparent);  // the red ink goes to the window's own shape
    paint(QRect(30, 20, 30, 25), Qt::blue);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }));
    const xcb_window_t cover = xcb_generate_id(_connection);
    const std::uint32_t values[] = {0x000000, 1};
    xcb_create_window(
        _connection, XCB_COPY_FROM_PARENT, cover, _root, static_cast<std::int16_t>(kLooked.x()),
        static_cast<std::int16_t>(kLooked.y()), static_cast<std::uint16_t>(kLooked.width()),
        static_cast<std::uint16_t>(kLooked.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(_connection, cover);
    xcb_flush(_connection);
    ASSERT_TRUE(testing::eventually([&] { return screen() != expected(); }))
        << "the covering window does not show";
    const std::uint32_t away[] = {0, 0};
    xcb_configure_window(_connection, cover, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, away);
    xcb_flush(_connection);
    EXPECT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "the ink does not come back as it was";
    xcb_destroy_window(_connection, cover);
}

// A compositing manager starts while the newest ink shows in its own window and
// stops again: the window is whole meanwhile, then shaped to all its ink again.
TEST_F(X11WindowShapeTest, WholeAndShapedAgainTheWindowShowsAllItsInk) {
    paint(QRect(2, 0, 40, 30), Qt::red);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }));
    _shape->unshape(_window);
    // Whole, the window shows every pixel as stored, the transparent ones black.
    QImage whole = _desktop.copy();
    for (int y = 0; y < _pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(_pixels.constScanLine(y));
        for (int x = 0; x < _pixels.width(); ++x) whole.setPixel(x, y + 1, row[x]);
    }
    ASSERT_TRUE(testing::eventually([&] { return screen() == whole; }))
        << "the window does not show whole";
    _shape->show(_window);
    xcb_flush(_connection);
    EXPECT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "the ink does not show as before";
}

// The window goes off the screen while its newest ink shows in its own window and
// takes that ink back: nothing of it stays on the screen.
TEST_F(X11WindowShapeTest, AHiddenWindowLeavesNoInkBehind) {
    paint(QRect(2, 0, 40, 30), Qt::red);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }));
    xcb_unmap_window(_connection, _window);
    _shape->show(_window);
    xcb_flush(_connection);
    EXPECT_TRUE(testing::eventually([&] { return screen() == _desktop; }))
        << "ink of the hidden window stays on the screen";
}

// The newest ink's window stands just below the window, where the window stands,
// and the window names it for captures to leave out with it.
TEST_F(X11WindowShapeTest, TheNewestInksWindowIsNamedAndStandsJustBelow) {
    paint(QRect(2, 0, 40, 30), Qt::red);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }));
    const auto atom = ownedReply(xcb_intern_atom_reply(
        _connection, xcb_intern_atom(_connection, 0, 25, "_SCREENGRAB_LEFT_OUT_WITH"), nullptr));
    ASSERT_TRUE(atom);
    const auto named = ownedReply(xcb_get_property_reply(
        _connection, xcb_get_property(_connection, 0, _window, atom->atom, XCB_ATOM_WINDOW, 0, 16),
        nullptr));
    ASSERT_TRUE(named && named->format == 32 && xcb_get_property_value_length(named.get()) == 4);
    const xcb_window_t fresh =
        *static_cast<const xcb_window_t*>(xcb_get_property_value(named.get()));
    const auto geometry = ownedReply(
        xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, fresh), nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(QRect(geometry->x, geometry->y, geometry->width, geometry->height), kWindow);
    const auto tree =
        ownedReply(xcb_query_tree_reply(_connection, xcb_query_tree(_connection, _root), nullptr));
    ASSERT_TRUE(tree);
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> stack(children,
                                          children + xcb_query_tree_children_length(tree.get()));
    const auto window = std::find(stack.begin(), stack.end(), _window);
    ASSERT_NE(window, stack.begin());
    EXPECT_EQ(*(window - 1), fresh) << "not just below the window";
}

}  // namespace
}  // namespace quorvel::host
