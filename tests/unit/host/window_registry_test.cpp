/*
 * Checks the window registry and the window and stylus event builders as plain functions, with no
 * channels involved. The registry tests show how a title chooses a role, how tracking order
 * assigns indices, and the two ways of forgetting a window: a destroyed window's index is never
 * handed out again, while a closed window's slot is removed and later windows move up. The event
 * tests fix which keys each event map carries and which values are sent as 64-bit integers.
 */
#include "host/window_registry.h"

#include <gtest/gtest.h>

#include "engine/channels/encodable_value.h"
#include "host/window_events.h"

namespace quorvel::host {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

TEST(DisplayIndexFromTitleTest, ReadsTheOneBasedNumberAfterDisplay) {
    // The number after "Display" is one-based, so the index is that number minus 1: 3 gives 2, 0
    // gives -1 and -2 gives -3. A title without the marker, without a number, with a number beyond
    // 32 bits or without the closing parenthesis gives 0.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"Secondary Window (Display 1)", 0},
        {"Secondary Window (Display 3)", 2},
        {"Secondary Window (Display 0)", -1},
        {"Secondary Window (Display  2x)", 1},  // leading space and trailing text allowed
        {"Secondary Window (Display -2)", -3},
        {"Secondary Window", 0},
        {"Secondary Window (Display x)", 0},
        {"Secondary Window (Display 99999999999)", 0},  // beyond 32 bits
        {"Secondary Window (Display 2", 0},             // no closing parenthesis
        {"Secondary Window (Display ", 0},
        {"(Display", 0},
    };
    for (const auto& [title, index] : cases) {
        EXPECT_EQ(parseDisplayIndexFromTitle(title), index) << title;
    }
}

TEST(WindowRegistryTest, TracksRolesByTitleAndEachWindowOnce) {
    WindowRegistry registry;
    // A title containing "Quorvel Toolbar" makes the window primary.
    EXPECT_EQ(registry.track(1, "Quorvel Toolbar"), WindowRegistry::Role::primary);
    // A title with both fragments is the toolbar only.
    EXPECT_EQ(registry.track(2, "Quorvel Toolbar Secondary Window"), WindowRegistry::Role::primary);
    EXPECT_EQ(registry.track(3, "Secondary Window (Display 1)"), WindowRegistry::Role::secondary);
    EXPECT_EQ(registry.track(4, "Other"), WindowRegistry::Role::other);
    // Tracking a window already tracked returns no role.
    EXPECT_FALSE(registry.track(3, "Secondary Window (Display 1)"));

    // The most recently tracked primary is the one reported.
    EXPECT_EQ(registry.primaryWindow(), 2);
    // Indices follow tracking order from 0, so window 3 is at 2.
    EXPECT_EQ(registry.indexOf(3), 2);
    EXPECT_EQ(registry.firstSecondaryWindow(), 3);
}

// The toolbar (10, index 0) and two overlays (11 and 12).
WindowRegistry toolbarAndTwoOverlays() {
    WindowRegistry registry;
    registry.track(10, "Quorvel Toolbar");
    registry.track(11, "Secondary Window (Display 1)");
    registry.track(12, "Secondary Window (Display 2)");
    return registry;
}

TEST(WindowRegistryTest, ADestroyedWindowsIndexIsNeverGivenAgain) {
    WindowRegistry registry = toolbarAndTwoOverlays();

    registry.forgetDestroyed(10);
    registry.forgetDestroyed(11);
    // Forgetting the toolbar leaves no primary window.
    EXPECT_FALSE(registry.primaryWindow());
    EXPECT_FALSE(registry.indexOf(11));
    EXPECT_EQ(registry.firstSecondaryWindow(), 12);
    // Window 12 keeps index 2 although the windows before it are gone.
    EXPECT_EQ(registry.indexOf(12), 2);

    registry.track(13, "Secondary Window (Display 2)");
    // The next window gets 3, one past the highest index ever given, so a destroyed index is not
    // reused.
    EXPECT_EQ(registry.indexOf(13), 3);
}

TEST(WindowRegistryTest, AClosedWindowsSlotGoesAndLaterWindowsMoveUp) {
    WindowRegistry registry = toolbarAndTwoOverlays();

    // Closing 11 removes its slot, so 12 moves from index 2 to 1.
    registry.forgetClosed(11);
    EXPECT_EQ(registry.indexOf(12), 1);
    EXPECT_EQ(registry.firstSecondaryWindow(), 12);
    registry.forgetClosed(12);
    EXPECT_FALSE(registry.firstSecondaryWindow());
    // An unmatched title is tracked with role other but still takes the next slot, here 1 after
    // the toolbar.
    EXPECT_EQ(registry.track(14, "x"), WindowRegistry::Role::other);
    EXPECT_EQ(registry.indexOf(14), 1);
}

TEST(WindowEventsTest, CreatedEventHasEveryKeyWithItsWidth) {
    const WindowSnapshot window{.hwnd = 0x2a00005,
                                .className = "QWidgetWindow",
                                .title = "Quorvel Toolbar",
                                .dimensions = ScreenRect{10, 20, 300, 40},
                                .style = -2147483648LL,
                                .exStyle = 8,
                                .parent = std::nullopt,
                                .owner = 0x2a00001,
                                .processId = 4242,
                                .threadId = 4243,
                                .isVisible = true,
                                .isEnabled = true};
    // Handles, styles, owner, process and thread ids go out as 64-bit integers and dimensions as
    // 32-bit; the empty parent adds no key.
    const EncodableMap expected{
        {"eventType", "created"},
        {"hwnd", std::int64_t{0x2a00005}},
        {"className", "QWidgetWindow"},
        {"title", "Quorvel Toolbar"},
        {"dimensions", EncodableMap{{"x", 10}, {"y", 20}, {"width", 300}, {"height", 40}}},
        {"style", std::int64_t{-2147483648LL}},
        {"exStyle", std::int64_t{8}},
        {"ownerHwnd", std::int64_t{0x2a00001}},
        {"processId", std::int64_t{4242}},
        {"threadId", std::int64_t{4243}},
        {"isVisible", true},
        {"isEnabled", true}};
    EXPECT_EQ(createdEvent(window), EncodableValue(expected));
}

TEST(WindowEventsTest, DestroyedAndMovedEventsCarryOnlyTheirKeys) {
    WindowSnapshot window;
    window.hwnd = 7;
    window.title = "Secondary Window (Display 2)";
    window.processId = 1;
    window.threadId = 2;
    // An empty class name is sent as "Unknown", and a destroyed event carries the given timestamp
    // but no dimensions or flags.
    EXPECT_EQ(destroyedEvent(window, 99),
              EncodableValue(EncodableMap{{"eventType", "destroyed"},
                                          {"hwnd", std::int64_t{7}},
                                          {"className", "Unknown"},
                                          {"title", "Secondary Window (Display 2)"},
                                          {"processId", std::int64_t{1}},
                                          {"threadId", std::int64_t{2}},
                                          {"timestamp", std::int64_t{99}}}));

    window.dimensions = ScreenRect{1920, 0, 1024, 768};
    window.style = 5;  // styles are not part of a move
    const EncodableValue moved = movedEvent(window);
    EXPECT_EQ(moved.find("eventType")->index(), EncodableValue("moved").index());
    EXPECT_EQ(
        *moved.find("dimensions"),
        EncodableValue(EncodableMap{{"x", 1920}, {"y", 0}, {"width", 1024}, {"height", 768}}));
    EXPECT_EQ(*moved.find("processId"), EncodableValue(std::int64_t{1}));
    // A moved event has dimensions and visibility but neither style nor timestamp.
    EXPECT_EQ(moved.find("style"), nullptr);
    EXPECT_EQ(moved.find("timestamp"), nullptr);
    EXPECT_NE(moved.find("isVisible"), nullptr);
}

TEST(WindowEventsTest, StylusSamplesNameTheirTarget) {
    // Index 1 is named "secondary"; any other is "window_" followed by the index.
    EXPECT_EQ(stylusTargetName(1), "secondary");
    EXPECT_EQ(stylusTargetName(3), "window_3");

    StylusSample sample;
    sample.phase = StylusPhase::hover;
    sample.pointerId = 3;
    // A timestamp beyond 32 bits, which the event must keep as a 64-bit value.
    sample.timestampMs = 4000000000LL;
    sample.target = 0x77;
    sample.targetIndex = 2;
    const EncodableValue event = stylusEvent(sample);
    EXPECT_EQ(*event.find("type"), EncodableValue("hover"));
    EXPECT_EQ(*event.find("pointerId"), EncodableValue(std::int64_t{3}));
    // A hover sample with no pressure set reports 0.0.
    EXPECT_EQ(*event.find("pressure"), EncodableValue(0.0));
    EXPECT_EQ(*event.find("timestamp"), EncodableValue(std::int64_t{4000000000LL}));
    EXPECT_EQ(*event.find("targetHwnd"), EncodableValue(std::int64_t{0x77}));
    // targetWindow is named from targetIndex 2, not from the handle.
    EXPECT_EQ(*event.find("targetWindow"), EncodableValue("window_2"));
}

}  // namespace
}  // namespace quorvel::host
