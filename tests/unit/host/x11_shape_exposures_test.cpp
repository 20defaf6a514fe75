// The exposures a shaped window's own shape additions cause are kept from Qt,
// and no other: a dropped exposure Qt needed would leave stale pixels on screen.

#include "host/qt/x11_shape_exposures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>

namespace quorvel::host {
namespace {

// Two arbitrary window ids. Only kShaped is given added shape areas; kOther never is.
constexpr xcb_window_t kShaped = 0x400001;
constexpr xcb_window_t kOther = 0x400002;

// Whether Qt gets the exposure.
bool reachesQt(X11ShapeExposures& exposures, xcb_window_t window, QRect rect, int count = 0) {
    // The event starts zeroed, so any field not set below is zero.
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = window;
    expose.x = static_cast<std::uint16_t>(rect.x());
    expose.y = static_cast<std::uint16_t>(rect.y());
    expose.width = static_cast<std::uint16_t>(rect.width());
    expose.height = static_cast<std::uint16_t>(rect.height());
    // In an X11 expose series, count is the number of exposures still to follow, so 0 marks the
    // series' last event.
    expose.count = static_cast<std::uint16_t>(count);
    // The filter returns true when it swallows an event, so the negation means Qt receives it. The
    // type string is the one Qt passes for xcb events.
    return !exposures.nativeEventFilter("xcb_generic_event_t", &expose, nullptr);
}

TEST(X11ShapeExposures, KeepsFromQtOnlyWhatTheShapeJustAdded) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    struct Case {
        const char* name;
        std::function<bool(X11ShapeExposures&)> reaches;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"inside what was added",
         [](X11ShapeExposures& e) { return reachesQt(e, kShaped, QRect(12, 12, 4, 4)); }, false},
        {"reaching beyond it",
         [](X11ShapeExposures& e) { return reachesQt(e, kShaped, QRect(12, 12, 40, 4)); }, true},
        {"of another window",
         [](X11ShapeExposures& e) { return reachesQt(e, kOther, QRect(12, 12, 4, 4)); }, true},
        {"after the series that exposed it ended",
         [](X11ShapeExposures& e) {
             // This exposure covers the whole added rectangle and ends its series with count 0, so
             // the later exposure inside that area is no longer held back.
             reachesQt(e, kShaped, QRect(10, 10, 10, 10), 0);
             return reachesQt(e, kShaped, QRect(12, 12, 4, 4));
         },
         true},
        {"a series exposing it in parts",
         [](X11ShapeExposures& e) {
             // Two halves, 10,10..20,15 and 10,15..20,20, together cover the added area with
             // counts 1 then 0. Neither may reach Qt. Because of the short-circuit, the second
             // half is sent only if the first was swallowed.
             return reachesQt(e, kShaped, QRect(10, 10, 10, 5), 1) ||
                    reachesQt(e, kShaped, QRect(10, 15, 10, 5), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11ShapeExposures exposures;
        // Each case gets a fresh filter expecting the square 10,10 to 20,20 on kShaped. For
        // example, 12,12 4x4 lies inside it, while 12,12 40x4 runs to x 52, past its edge.
        exposures.expect(kShaped, {QRect(10, 10, 10, 10)});
        EXPECT_EQ(c.reaches(exposures), c.expected);
    }

    // Too much added at once to keep track of: every exposure reaches Qt.
    X11ShapeExposures exposures;
    std::vector<QRect> many;
    // A thousand one-pixel rectangles on separate rows, spanning y 0 to 1998. Exposing even the
    // first of them reaching Qt shows the filter stopped tracking this addition.
    for (int i = 0; i < 1000; ++i) many.push_back(QRect(0, 2 * i, 1, 1));
    exposures.expect(kShaped, many);
    EXPECT_TRUE(reachesQt(exposures, kShaped, QRect(0, 0, 1, 1)));
}

}  // namespace
}  // namespace quorvel::host
