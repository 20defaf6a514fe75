#include "host/qt/x11_window_stack.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "private_x_server.h"
#include "process_events_until.h"

extern quorvel::testing::PrivateXServer* gRig;

namespace quorvel::host {
namespace {

// The program's windows on one connection of the test's, another program's on another.
class X11WindowStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (gRig == nullptr) GTEST_SKIP() << "no X display with the rig's two displays";
        _connection = xcb_connect(nullptr, nullptr);
        _otherProgram = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(_connection), 0);
        ASSERT_EQ(xcb_connection_has_error(_otherProgram), 0);
        _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    }
    void TearDown() override {
        if (_connection != nullptr) xcb_disconnect(_connection);
        if (_otherProgram != nullptr) xcb_disconnect(_otherProgram);
    }

    xcb_window_t mappedWindow(bool bypassesManager, std::uint16_t windowClass) {
        return mappedWindowOf(_connection, bypassesManager, windowClass);
    }
    xcb_window_t mappedWindowOf(xcb_connection_t* connection, bool bypassesManager,
                                std::uint16_t windowClass) {
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t overrideRedirect = bypassesManager ? 1 : 0;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, _root, 100, 100, 200, 100, 0,
                          windowClass, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                          &overrideRedirect);
        xcb_map_window(connection, window);
        xcb_flush(connection);
        return window;
    }

    // The root's children, the lowest first.
    std::vector<xcb_window_t> children() {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(_connection, xcb_query_tree(_connection, _root), nullptr);
        if (tree == nullptr) return {};
        const xcb_window_t* first = xcb_query_tree_children(tree);
        std::vector<xcb_window_t> listed(first, first + xcb_query_tree_children_length(tree));
        std::free(tree);
        return listed;
    }

    // Whether the windows follow one another in this order at the top of the stack.
    bool onTopInOrder(const std::vector<xcb_window_t>& windows) {
        const std::vector<xcb_window_t> listed = children();
        return listed.size() >= windows.size() &&
               std::equal(windows.begin(), windows.end(), listed.end() - windows.size());
    }

    void raise(xcb_window_t window) {
        const std::uint32_t top = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &top);
        xcb_flush(_connection);
    }

    xcb_connection_t* _connection = nullptr;
    xcb_connection_t* _otherProgram = nullptr;
    xcb_window_t _root = 0;
};

// An overlay's input-only twin goes in the order just above its overlay.
TEST_F(X11WindowStackTest, AnInputOnlyWindowInTheOrderStaysJustAboveItsOverlay) {
    const xcb_window_t overlay = mappedWindow(true, XCB_WINDOW_CLASS_INPUT_OUTPUT);
    const xcb_window_t twin = mappedWindow(true, XCB_WINDOW_CLASS_INPUT_ONLY);
    const xcb_window_t toolbar = mappedWindow(true, XCB_WINDOW_CLASS_INPUT_OUTPUT);
    X11WindowStack stack([overlay, twin, toolbar] {
        return std::vector<xcb_window_t>{overlay, twin, toolbar};
    });
    stack.restack();
    EXPECT_TRUE(testing::processEventsUntil([&] {
        return onTopInOrder({overlay, twin, toolbar});
    }));

    // Another client's window, mapped and raised above them all.
    const xcb_window_t other = mappedWindowOf(_otherProgram, false, XCB_WINDOW_CLASS_INPUT_OUTPUT);
    raise(other);
    EXPECT_TRUE(testing::processEventsUntil([&] {
        return onTopInOrder({other, overlay, twin, toolbar});
    }));
}

// A window may close between the read of the stack and the restack that names it:
// nothing worth telling. Other errors on the stack's connection are logged.
TEST_F(X11WindowStackTest, AWindowGoneIsNoErrorButOtherErrorsAreLogged) {
    const xcb_window_t toolbar = mappedWindow(true, XCB_WINDOW_CLASS_INPUT_OUTPUT);
    X11WindowStack stack([toolbar] { return std::vector<xcb_window_t>{toolbar}; });
    const xcb_window_t gone = mappedWindow(true, XCB_WINDOW_CLASS_INPUT_OUTPUT);
    xcb_destroy_window(_connection, gone);
    // A window inside another is no sibling of the toolbar: no restack against it.
    const xcb_window_t parent = mappedWindow(true, XCB_WINDOW_CLASS_INPUT_OUTPUT);
    const xcb_window_t child = xcb_generate_id(_connection);
    xcb_create_window(_connection, XCB_COPY_FROM_PARENT, child, parent, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Gone for the server before the stack asks about it.
    std::free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
    ::testing::internal::CaptureStderr();
    stack.placeBelowKeptOnTop(gone);
    stack.placeBelowKeptOnTop(child);
    // The restack's round trips bring both errors back, in order, and it reads every
    // event they brought.
    stack.restack();
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Window stacking: X error 8 (request 12.0)"), std::string::npos)
        << logged;
    EXPECT_EQ(logged.find("X error 3"), std::string::npos) << logged;
}

}  // namespace
}  // namespace quorvel::host
