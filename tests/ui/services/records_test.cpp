/*
 * Checks how host maps become records. DisplayInfo, WindowInfo and WindowFrame are read from maps,
 * optional keys get defaults, and missing or mistyped keys raise TypeError. It also covers
 * equality, the text forms, and the host_map helpers that describe values and print handles. Each
 * case starts from a well-formed map made by the fake host's builders and changes keys through
 * displayWith or windowWith.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/channels/encodable_value.h"
#include "fake_host.h"
#include "models/window_frame.h"
#include "services/display_info.h"
#include "services/host_map.h"
#include "services/window_info.h"

namespace quorvel {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using testing::displayMap;
using testing::windowEvent;

// The builders return EncodableValue, and the tests need the map itself to erase or replace keys.
EncodableMap asMap(const EncodableValue& value) {
    return std::get<EncodableMap>(value);
}

// The base map is a primary 1920x1080 display at 96 dpi with id 0x10001; change edits a copy.
EncodableMap displayWith(const std::function<void(EncodableMap&)>& change) {
    auto map = asMap(displayMap(0x10001, Rect::fromLTWH(0, 0, 1920, 1080), 96.0, true));
    change(map);
    return map;
}

EncodableMap windowWith(const std::function<void(EncodableMap&)>& change) {
    auto map = asMap(windowEvent("moved", 0x20A, "Quorvel Toolbar"));
    change(map);
    return map;
}

TEST(DisplayInfoRecord, ReadsTheHostMap) {
    const auto display = DisplayInfo::fromMap(displayWith([](EncodableMap& map) {
        // With boundsLeft -1920 and width 1920 the right edge is 0, which is why the expected
        // Rect, given left, top, right, bottom, is (-1920, 0, 0, 1080).
        map["boundsLeft"] = -1920;
        map["boundsWidth"] = 1920;
        map["dpiX"] = 120;  // an integer reads as a double
        map["workAreaTop"] = 12.5;
    }));
    EXPECT_EQ(display.id, 0x10001);
    EXPECT_EQ(display.bounds, (Rect{-1920, 0, 0, 1080}));
    EXPECT_EQ(display.workArea, (Rect{0, 12.5, 1920, 1052.5}));
    // The dpiX written as the integer 120 is compared as the double 120.0.
    EXPECT_EQ(display.dpiX, 120.0);
    EXPECT_TRUE(display.isPrimary);
    EXPECT_EQ(display.toString(),
              "DisplayInfo(id: 0x10001, bounds: Rect.fromLTRB(-1920.0, 0.0, 0.0, 1080.0), "
              "workArea: Rect.fromLTRB(0.0, 12.5, 1920.0, 1052.5), dpi: 120.0x96.0, "
              "isPrimary: true, deviceName: \\\\.\\DISPLAY1)");
}

TEST(DisplayInfoRecord, OptionalKeysHaveDefaults) {
    const auto display = DisplayInfo::fromMap(displayWith([](EncodableMap& map) {
        map.erase("isPrimary");
        map.erase("deviceName");
    }));
    EXPECT_FALSE(display.isPrimary);
    EXPECT_FALSE(display.deviceName.has_value());
    EXPECT_NE(display.toString().find("isPrimary: false, deviceName: null)"), std::string::npos);

    // An explicit null isPrimary reads the same as a missing key, false.
    const auto nullPrimary =
        DisplayInfo::fromMap(displayWith([](EncodableMap& map) { map["isPrimary"] = {}; }));
    EXPECT_FALSE(nullPrimary.isPrimary);
}

TEST(DisplayInfoRecord, MissingOrMistypedKeysRaise) {
    // Each fault breaks one key: a removed required key, an integer key given as a double, or a
    // key of the wrong kind.
    const std::vector<std::function<void(EncodableMap&)>> faults = {
        [](EncodableMap& map) { map.erase("dpiY"); },
        [](EncodableMap& map) { map.erase("id"); },
        [](EncodableMap& map) { map["id"] = 1.5; },
        [](EncodableMap& map) { map["boundsTop"] = "0"; },
        [](EncodableMap& map) { map["isPrimary"] = 1; },
        [](EncodableMap& map) { map["deviceName"] = 3; },
    };
    for (std::size_t i = 0; i < faults.size(); ++i) {
        // The index goes into the failure message so a fault that stops raising can be found.
        EXPECT_THROW(DisplayInfo::fromMap(displayWith(faults[i])), TypeError) << "fault " << i;
    }
}

TEST(DisplayInfoRecord, EqualityIsByIdAlone) {
    const auto a = DisplayInfo::fromMap(displayWith([](EncodableMap&) {}));
    const auto moved =
        DisplayInfo::fromMap(displayWith([](EncodableMap& map) { map["boundsLeft"] = 500; }));
    const auto other =
        DisplayInfo::fromMap(displayWith([](EncodableMap& map) { map["id"] = 0x10002; }));
    // Bounds differ but ids match, so the records compare equal; only a different id makes them
    // unequal.
    EXPECT_EQ(a, moved);
    EXPECT_NE(a, other);
}

TEST(WindowInfoRecord, ReadsTheHostMap) {
    const auto window = WindowInfo::fromMap(
        asMap(windowEvent("moved", 0x20A, "Quorvel Toolbar", Rect::fromLTWH(10, 20, 300, 400))));
    EXPECT_EQ(window.hwnd, 0x20A);
    EXPECT_EQ(window.className, "QuorvelWindow");
    ASSERT_TRUE(window.dimensions.has_value());
    EXPECT_EQ(*window.dimensions, (WindowDimensions{10, 20, 300, 400}));
    EXPECT_EQ(window.dimensions->toString(),
              "WindowDimensions(x: 10, y: 20, width: 300, height: 400)");
    // The event type is "moved", so the window does not count as created.
    EXPECT_FALSE(window.isCreated());
    EXPECT_EQ(window.toString(),
              "WindowInfo(hwnd: 0x20a, className: QuorvelWindow, title: Quorvel Toolbar, "
              "eventType: moved)");
}

TEST(WindowInfoRecord, DefaultsAndOptionalKeys) {
    // Without eventType the record counts as created, and a null dimensions value reads as none
    // rather than raising.
    const auto noType = WindowInfo::fromMap(windowWith([](EncodableMap& map) {
        map.erase("eventType");
        map["dimensions"] = {};
        map["style"] = std::int64_t{-1811939328};  // WS_POPUP arrives negative
        map["isVisible"] = true;
    }));
    EXPECT_TRUE(noType.isCreated());
    EXPECT_FALSE(noType.dimensions.has_value());
}

TEST(WindowInfoRecord, MissingOrMistypedKeysRaise) {
    const std::vector<std::function<void(EncodableMap&)>> faults = {
        [](EncodableMap& map) { map.erase("processId"); },
        [](EncodableMap& map) { map["threadId"] = "77"; },
        [](EncodableMap& map) { map.erase("title"); },
        [](EncodableMap& map) { map["hwnd"] = "0x20a"; },
        [](EncodableMap& map) { map["style"] = 1.0; },
        [](EncodableMap& map) { map["isEnabled"] = 1; },
        [](EncodableMap& map) { map["dimensions"] = EncodableValue(engine::EncodableList{}); },
        [](EncodableMap& map) {
            // A dimensions map missing its other keys raises as well, not just a dimensions value
            // of the wrong kind.
            map["dimensions"] = EncodableMap{{"x", 1}};
        },
        [](EncodableMap& map) { map["eventType"] = 3; },
    };
    for (std::size_t i = 0; i < faults.size(); ++i) {
        EXPECT_THROW(WindowInfo::fromMap(windowWith(faults[i])), TypeError) << "fault " << i;
    }
}

TEST(WindowFrameRecord, FromRectAndTextForm) {
    // The Rect is left, top, right, bottom, so the frame gets width 310 - 10 = 300 and height
    // 420.5 - 20 = 400.5, with a top-left origin.
    const auto frame = WindowFrame::fromRect(Rect{10, 20, 310, 420.5});
    EXPECT_EQ(frame, (WindowFrame{10, 20, 300, 400.5, WindowCoordinateOrigin::topLeft}));
    EXPECT_EQ(frame.toString(),
              "WindowFrame(x: 10.0, y: 20.0, width: 300.0, height: 400.5, origin: "
              "WindowCoordinateOrigin.topLeft)");
    EXPECT_EQ(toString(DisplayChangeType::geometryChanged), "DisplayChangeType.geometryChanged");
}

TEST(HostValueText, DescribesValuesAndHandles) {
    const EncodableValue value = EncodableMap{
        {"a", engine::EncodableList{1, 2.0, {}, true}},
        {"b", std::vector<std::int32_t>{3, 4}},
    };
    // Integers print bare, doubles keep ".0", null prints as null, and an int32 vector prints as a
    // list.
    EXPECT_EQ(describeValue(value), "{a: [1, 2.0, null, true], b: [3, 4]}");
    EXPECT_EQ(describeType("text"), "String");
    EXPECT_EQ(describeType(std::int64_t{5}), "int");
    // Handles print in lower-case hex with a 0x prefix, zero as "0x0", up to the largest positive
    // 64-bit value.
    EXPECT_EQ(handleText(0x1F4), "0x1f4");
    EXPECT_EQ(handleText(0), "0x0");
    EXPECT_EQ(handleText(0x7FFFFFFFFFFFFFFF), "0x7fffffffffffffff");
}

}  // namespace
}  // namespace quorvel
