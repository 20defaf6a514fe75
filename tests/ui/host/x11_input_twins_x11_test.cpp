#include "host/qt/x11_input_twins.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "eventually.h"
#include "private_x_server.h"
#include "process_events_until.h"

extern quorvel::testing::PrivateXServer* gRig;

namespace quorvel::host {
namespace {

// The cursor the X server shows, as XFixes gives it.
struct ShownCursor {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint32_t> pixels;
    bool operator==(const ShownCursor&) const = default;
};

// Counts the events of one type that a window gets.
class EventCount : public QObject {
  public:
    explicit EventCount(QEvent::Type type) : _type(type) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == _type) ++count;
        return false;
    }
    int count = 0;

  private:
    QEvent::Type _type;
};

// An overlay that takes the mouse, with its twin shown above it, and the user's
// pointer on a connection of the test's.
class X11InputTwinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (gRig == nullptr) GTEST_SKIP() << "no X display with the rig's two displays";
        _user = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(_user), 0);
        _root = xcb_setup_roots_iterator(xcb_get_setup(_user)).data->root;
        std::free(xcb_xfixes_query_version_reply(
            _user, xcb_xfixes_query_version(_user, XCB_XFIXES_MAJOR_VERSION, 0), nullptr));
        _overlay.setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        _overlay.setGeometry(100, 100, 400, 300);
        _overlay.show();
        ASSERT_TRUE(testing::processEventsUntil([this] { return _overlay.isExposed(); }));
        _twins.setEnabled(true);
        _twins.setTakesMouse(&_overlay, true);
        const std::optional<xcb_window_t> twin =
            _twins.shownTwinOf(static_cast<xcb_window_t>(_overlay.winId()));
        ASSERT_TRUE(twin);
        // Mapped by Qt's connection: the server may serve the test's before.
        ASSERT_TRUE(testing::eventually([&] { return viewable(*twin); }));
    }
    void TearDown() override {
        if (_user != nullptr) xcb_disconnect(_user);
    }

    bool viewable(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            _user, xcb_get_window_attributes(_user, window), nullptr);
        const bool shown = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    }

    void movePointerTo(std::int16_t x, std::int16_t y) {
        xcb_warp_pointer(_user, XCB_NONE, _root, 0, 0, 0, 0, x, y);
        // Done once the server answers a later request.
        std::free(xcb_get_input_focus_reply(_user, xcb_get_input_focus(_user), nullptr));
    }

    ShownCursor shownCursor() {
        xcb_xfixes_get_cursor_image_reply_t* image =
            xcb_xfixes_get_cursor_image_reply(_user, xcb_xfixes_get_cursor_image(_user), nullptr);
        if (image == nullptr) return {};
        const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image);
        ShownCursor shown{
            image->width, image->height, image->xhot, image->yhot,
            std::vector<std::uint32_t>(
                pixels, pixels + xcb_xfixes_get_cursor_image_cursor_image_length(image))};
        std::free(image);
        return shown;
    }

    xcb_connection_t* _user = nullptr;
    xcb_window_t _root = XCB_NONE;
    QWindow _overlay;
    X11InputTwins _twins;
};

// A tool picked while the pointer rests on the overlay (by a hotkey, by a key) sets
// the overlay's cursor with no event reaching the twin: the twin shows it at once.
TEST_F(X11InputTwinsTest, TheTwinShowsTheOverlaysCursorAsSoonAsItChanges) {
    movePointerTo(300, 250);
    const ShownCursor arrow = shownCursor();
    _overlay.setCursor(Qt::CrossCursor);
    // Qt reads no event meanwhile.
    EXPECT_TRUE(testing::eventually([&] { return !(shownCursor() == arrow); }))
        << "the twin shows the cursor from before the change";
    const ShownCursor changed = shownCursor();
    // What the twin shows once the pointer's events reached it: the same.
    EventCount moves(QEvent::MouseMove);
    _overlay.installEventFilter(&moves);
    movePointerTo(301, 251);
    ASSERT_TRUE(testing::processEventsUntil([&] { return moves.count > 0; }));
    EXPECT_EQ(shownCursor(), changed);
}

// A tool's cursor drawn by the server (no compositing manager) is a picture: the
// twin shows that picture, hotspot and alpha included, not an arrow.
TEST_F(X11InputTwinsTest, TheTwinShowsAPictureCursorAsItIs) {
    movePointerTo(300, 250);
    QImage picture(20, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (int x = 0; x < 20; ++x) picture.setPixel(x, 5, qRgba(200, 30, 30, 255));
    picture.setPixel(3, 9, qPremultiply(qRgba(0, 0, 255, 128)));
    _overlay.setCursor(QCursor(QPixmap::fromImage(picture), 4, 5));
    const auto shownPicture = [&] {
        const ShownCursor shown = shownCursor();
        return shown.width == 20 && shown.height == 16;
    };
    ASSERT_TRUE(testing::eventually(shownPicture)) << "the twin shows another cursor";
    const ShownCursor shown = shownCursor();
    EXPECT_EQ(shown.hotX, 4);
    EXPECT_EQ(shown.hotY, 5);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(shown.pixels[static_cast<std::size_t>(y * 20 + x)], picture.pixel(x, y))
                << "at " << x << "," << y;
        }
    }
    // Back to a shape of the cursor font.
    _overlay.setCursor(Qt::CrossCursor);
    EXPECT_TRUE(testing::eventually([&] { return !shownPicture(); }));
}

}  // namespace
}  // namespace quorvel::host
