#include "host/qt/x11_keyboard_focus.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "eventually.h"
#include "private_x_server.h"
#include "process_events_until.h"

extern quorvel::testing::PrivateXServer* gRig;

namespace quorvel::host {
namespace {

// One of the program's windows, and two windows of another program that a task
// bar or a switcher asks to activate, on a desktop without a window manager.
class X11KeyboardFocusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (gRig == nullptr) GTEST_SKIP() << "no X display with the rig's two displays";
        _other = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(_other), 0);
        _root = xcb_setup_roots_iterator(xcb_get_setup(_other)).data->root;
        _ours.setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        _ours.setGeometry(100, 100, 300, 200);
        _ours.show();
        ASSERT_TRUE(testing::processEventsUntil([this] { return _ours.isExposed(); }));
        _previous = mappedWindow();
        _asked = mappedWindow();
        xcb_set_input_focus(_other, XCB_INPUT_FOCUS_POINTER_ROOT, _previous, XCB_CURRENT_TIME);
        roundTrip();
    }
    void TearDown() override {
        if (_other != nullptr) xcb_disconnect(_other);
    }

    xcb_window_t mappedWindow() {
        const xcb_window_t window = xcb_generate_id(_other);
        xcb_create_window(_other, XCB_COPY_FROM_PARENT, window, _root, 500, 400, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(_other, window);
        roundTrip();
        return window;
    }

    void roundTrip() {
        std::free(xcb_get_input_focus_reply(_other, xcb_get_input_focus(_other), nullptr));
    }

    xcb_window_t focused() {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(_other, xcb_get_input_focus(_other), nullptr);
        const xcb_window_t focus = reply != nullptr ? reply->focus : XCB_NONE;
        std::free(reply);
        return focus;
    }

    // What a task bar sends for the user; in the focus's hands once this returns.
    void askToActivate(xcb_window_t window) {
        constexpr std::string_view name = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            _other, xcb_intern_atom(_other, 0, name.size(), name.data()), nullptr);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom->atom;
        message.data.data32[0] = 2;  // the user's
        std::free(atom);
        char event[32];
        std::memcpy(event, &message, sizeof(message));
        xcb_send_event(_other, 0, _root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       event);
        roundTrip();
    }

    bool isOurs(xcb_window_t window) const {
        return window == static_cast<xcb_window_t>(_ours.winId());
    }

    xcb_connection_t* _other = nullptr;
    xcb_window_t _root = XCB_NONE;
    QWindow _ours;
    xcb_window_t _previous = XCB_NONE;
    xcb_window_t _asked = XCB_NONE;
};

// The request comes while the program takes the keys, and the focus reads it with
// the replies it waits for: nothing else comes from the server after it.
TEST_F(X11KeyboardFocusTest, AnActivationAskedWhileTheKeysAreTakenIsServedWithNoOtherTraffic) {
    // A request for one of the program's own windows is the manager's: while the
    // focus looks at it, the user asks for another program's window.
    const xcb_window_t oursToo = mappedWindow();
    bool asked = false;
    X11KeyboardFocus focus([&](xcb_window_t window) {
        if (window == oursToo && !asked) {
            asked = true;
            askToActivate(_asked);
        }
        return isOurs(window) || window == oursToo;
    });
    focus.take(&_ours);
    ASSERT_TRUE(testing::eventually([&] { return isOurs(focused()); }));
    askToActivate(oursToo);
    focus.take(&_ours);
    ASSERT_TRUE(asked);
    // Qt reads no event meanwhile.
    EXPECT_TRUE(testing::eventually([&] { return focused() == _asked; }));
}

// The user asked for a window just before the program gave the keys back: that
// window gets them, and the request is not served again at the next take.
TEST_F(X11KeyboardFocusTest, AnActivationAskedBeforeTheKeysAreGivenBackGetsThem) {
    X11KeyboardFocus focus([this](xcb_window_t window) { return isOurs(window); });
    focus.take(&_ours);
    ASSERT_TRUE(testing::eventually([&] { return isOurs(focused()); }));
    askToActivate(_asked);
    focus.giveBack();
    EXPECT_TRUE(testing::eventually([&] { return focused() == _asked; }));
    focus.take(&_ours);
    EXPECT_TRUE(testing::eventually([&] { return isOurs(focused()); }));
}

}  // namespace
}  // namespace quorvel::host
