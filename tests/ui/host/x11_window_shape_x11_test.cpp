#include "host/qt/x11_window_shape.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "eventually.h"
#include "private_x_server.h"

extern quorvel::testing::PrivateXServer* gRig;

namespace quorvel::host {
namespace {

constexpr std::uint32_t kWindowColour = 0x20c040;
// The window, and the row above it, on the first display.
const QRect kWindow(300, 200, 64, 48);
const QRect kLooked = kWindow.adjusted(0, -1, 0, 0);

// A window of one colour shaped by X11WindowShape to the pixels of a picture, and
// the screen read where it is.
class X11WindowShapeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (gRig == nullptr) GTEST_SKIP() << "no X display with the rig's two displays";
        // Shapes are what shows only without a compositing manager, as they are used.
        ASSERT_TRUE(gRig->setCompositor(false));
        _compositorStopped = true;
        _connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(_connection), 0);
        _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
        _desktop = screen();
        _window = xcb_generate_id(_connection);
        const std::uint32_t values[] = {kWindowColour, 1};
        xcb_create_window(
            _connection, XCB_COPY_FROM_PARENT, _window, _root,
            static_cast<std::int16_t>(kWindow.x()), static_cast<std::int16_t>(kWindow.y()),
            static_cast<std::uint16_t>(kWindow.width()),
            static_cast<std::uint16_t>(kWindow.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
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
        // The rig's displays are of 24 or 30 bits in 32-bit pixels.
        const QImage image(xcb_get_image_data(reply), kLooked.width(), kLooked.height(),
                           QImage::Format_RGB32);
        QImage copy = image.copy();
        std::free(reply);
        return copy;
    }

    // What the screen must show: the window's colour on the painted pixels, the
    // desktop elsewhere, the row above the window included.
    QImage expected() const {
        QImage shown = _desktop.copy();
        for (int y = 0; y < _pixels.height(); ++y) {
            for (int x = 0; x < _pixels.width(); ++x) {
                if (qAlpha(_pixels.pixel(x, y)) != 0) shown.setPixel(x, y + 1, kWindowColour);
            }
        }
        return shown;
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
        _shape->reshape(_window, _pixels, {area.adjusted(-4, -4, 4, 4)});
        xcb_flush(_connection);
    }

    bool showsExpected() {
        const QImage want = expected();
        return screen() == want;
    }

    bool _compositorStopped = false;
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = XCB_NONE;
    xcb_window_t _window = XCB_NONE;
    QImage _desktop;
    QImage _pixels{kWindow.size(), QImage::Format_ARGB32_Premultiplied};
    std::optional<X11WindowShape> _shape;
};

// Ink drawn, partly erased and cleared: the screen shows the window exactly on
// what it paints, nothing above it, and the desktop again after the clear.
TEST_F(X11WindowShapeTest, TheWindowShowsExactlyWhatItPaints) {
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "a window that paints nothing shows";
    paint(QRect(2, 0, 40, 30), Qt::red);
    paint(QRect(30, 20, 30, 25), Qt::blue);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "the drawing does not show as painted";
    paint(QRect(0, 0, 36, 24), Qt::transparent);
    ASSERT_TRUE(testing::eventually([&] { return showsExpected(); }))
        << "the erased part still shows";
    _pixels.fill(Qt::transparent);
    _shape->reshape(_window, _pixels, {_pixels.rect()});
    xcb_flush(_connection);
    EXPECT_TRUE(testing::eventually([&] { return screen() == _desktop; }))
        << "the desktop is not back after the clear";
}

}  // namespace
}  // namespace quorvel::host
