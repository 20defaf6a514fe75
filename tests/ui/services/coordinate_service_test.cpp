/*
 * Drives CoordinateService against a FakeHost that answers the window manager channel through a
 * paired messenger on a Qt task runner. Each fixture builds the runner, the messengers, the host
 * and WindowManagerService in that order, and initialize(windows) pulls the display list through
 * getDisplays, so every test first sets the host's reply and then initializes or refreshes.
 * listen() records every display change together with whether the cache still knew that id during
 * the callback, which shows that listeners run before the cache is replaced. The tests cover
 * change detection, overlap-based window mapping, window registration, logging, failure paths and
 * the periodic refresh.
 */
#include "services/coordinate_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "engine/channels/messenger_pair.h"
#include "engine/qt/qt_task_runner.h"
#include "fake_host.h"
#include "services/host_map.h"
#include "services/window_manager_service.h"

namespace quorvel {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using testing::await;
using testing::displayMap;
using ::testing::HasSubstr;
using testing::output;
using testing::processEventsUntil;

// Display handles; the service names each display by its handle in hex, so kA is the id "0x10001".
constexpr std::int64_t kA = 0x10001;
constexpr std::int64_t kB = 0x10002;
const Rect kBoundsA = Rect::fromLTWH(0, 0, 1920, 1080);
// B starts at A's right edge, so the two touch without overlapping.
const Rect kBoundsB = Rect::fromLTWH(1920, 0, 2560, 1440);

// One change as a listener heard it, with what the cache answered meanwhile.
struct HeardChange {
    DisplayChangeType type;
    std::string id;
    std::optional<double> oldScale;
    // True when getSystem found the id while the listener was running.
    bool cachedDuringCall;

    bool operator==(const HeardChange&) const = default;
};

// Lets gtest print a HeardChange readably when a vector comparison fails.
void PrintTo(const HeardChange& change, std::ostream* out) {
    *out << toString(change.type) << " " << change.id << " scale "
         << (change.oldScale ? std::to_string(*change.oldScale) : "none")
         << (change.cachedDuringCall ? " cached" : " not cached");
}

class CoordinateServiceTest : public ::testing::Test {
  protected:
    CoordinateServiceTest()
        : messengers(runner), host(messengers.host()), windows(messengers.application()) {}

    // Sets the answer to every later getDisplays call, replacing any earlier one.
    void reportDisplays(const EncodableList& displays) { host.reply("getDisplays", displays); }

    void initializeWith(const EncodableList& displays) {
        reportDisplays(displays);
        await(coordinates.initialize(windows));
    }

    // Records every change from now on.
    std::vector<HeardChange>& listen() {
        coordinates.addDisplayChangeListener(
            [this](DisplayChangeType type, const std::string& id,
                   const std::optional<DisplayCoordinateSystem>& system) {
                // A change that comes without a system, as an added or primary change does,
                // records no old scale.
                heard.push_back({type, id,
                                 system ? std::optional<double>(system->scale()) : std::nullopt,
                                 coordinates.getSystem(id).has_value()});
            });
        return heard;
    }

    std::vector<HeardChange> refreshWith(const EncodableList& displays) {
        // Cleared first so only this refresh's changes are returned.
        heard.clear();
        reportDisplays(displays);
        await(coordinates.refreshDisplays());
        return heard;
    }

    // Answers the frame of each window from `frames`.
    void placeWindows(const std::map<std::int64_t, Rect>& frames) {
        const auto frameOf = [frames](const engine::MethodCall& call) {
            // at throws for a window missing from frames, so each test must place every window it
            // queries.
            return frames.at(call.arguments.find("hwnd")->longValue());
        };
        host.answer("getWindowPosition",
                    [frameOf](const engine::MethodCall& call, engine::MethodResult& result) {
                        const Rect frame = frameOf(call);
                        // The host reports whole pixels, so frames are truncated to int.
                        result.success(EncodableMap{{"x", static_cast<int>(frame.left)},
                                                    {"y", static_cast<int>(frame.top)}});
                    });
        host.answer("getWindowSize",
                    [frameOf](const engine::MethodCall& call, engine::MethodResult& result) {
                        const Rect frame = frameOf(call);
                        result.success(EncodableMap{{"width", static_cast<int>(frame.width())},
                                                    {"height", static_cast<int>(frame.height())}});
                    });
    }

    // Declared in construction order: the messengers need the runner, and the host and
    // WindowManagerService each take one end of the messengers.
    engine::QtTaskRunner runner;
    engine::MessengerPair messengers;
    testing::FakeHost host;
    WindowManagerService windows;
    CoordinateService coordinates;
    std::vector<HeardChange> heard;
};

TEST_F(CoordinateServiceTest, BuildsOneSystemPerDisplayWithItsDpi) {
    listen();
    initializeWith({displayMap(kA, kBoundsA, 96, true), displayMap(kB, kBoundsB, 144)});
    EXPECT_EQ(heard, (std::vector<HeardChange>{{DisplayChangeType::added, "0x10001", {}, false},
                                               {DisplayChangeType::added, "0x10002", {}, false}}))
        << "the first refresh only records the primary display";
    ASSERT_EQ(coordinates.displayCount(), 2);
    const auto b = coordinates.getSystemByIndex(1);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->id(), "0x10002");
    EXPECT_EQ(b->index(), 1);
    EXPECT_EQ(b->bounds(), kBoundsB);
    // Scale is dpi over 96: 144 / 96 gives 1.5 for B and 96 / 96 gives 1.0 for A.
    EXPECT_EQ(b->scale(), 1.5);
    EXPECT_EQ(b->pixelRatio(), 1.5);
    EXPECT_FALSE(b->primary());
    EXPECT_TRUE(coordinates.getSystem("0x10001")->primary());
    EXPECT_EQ(coordinates.getSystem("0x10001")->scale(), 1.0);
    // A Rect of four values is left, top, right, bottom: A ends at 1920 and B at 1920 + 2560 =
    // 4480, and B is the taller at 1440.
    EXPECT_EQ(coordinates.virtualScreenBounds(), (Rect{0, 0, 4480, 1440}));
    EXPECT_TRUE(coordinates.isInitialized());
}

TEST_F(CoordinateServiceTest, ReportsEachKindOfChangeBeforeReplacingTheCache) {
    initializeWith({displayMap(kA, kBoundsA, 96, true), displayMap(kB, kBoundsB, 144)});
    listen();
    using Type = DisplayChangeType;

    // Only B's dpi drops, 144 to 96: the listener gets the old scale 1.5 while the cache still
    // holds B, and the cache shows 1.0 once the refresh ends.
    EXPECT_EQ(refreshWith({displayMap(kA, kBoundsA, 96, true), displayMap(kB, kBoundsB, 96)}),
              (std::vector<HeardChange>{{Type::dpiChanged, "0x10002", 1.5, true}}));
    EXPECT_EQ(coordinates.getSystem("0x10002")->scale(), 1.0);

    const Rect leftOfA = Rect::fromLTWH(-2560, 0, 2560, 1440);
    EXPECT_EQ(refreshWith({displayMap(kA, kBoundsA, 96, true), displayMap(kB, leftOfA, 144)}),
              (std::vector<HeardChange>{{Type::geometryChanged, "0x10002", 1.0, true}}))
        << "moved and rescaled at once counts as moved";
    // Bounds now run from B's left at -2560 to A's right at 1920.
    EXPECT_EQ(coordinates.virtualScreenBounds(), (Rect{-2560, 0, 1920, 1440}));

    // A goes to dpi 120 and the primary flag moves to B: the dpi change carries A's old scale 1.0
    // and comes before the primary change, which is reported under the new primary's id with no
    // system.
    EXPECT_EQ(refreshWith({displayMap(kA, kBoundsA, 120), displayMap(kB, leftOfA, 144, true)}),
              (std::vector<HeardChange>{{Type::dpiChanged, "0x10001", 1.0, true},
                                        {Type::primaryChanged, "0x10002", {}, true}}));

    // B is gone, so its removal carries its old scale 1.5 and comes before the addition of
    // 0x10003, which the cache does not hold during the call.
    EXPECT_EQ(refreshWith({displayMap(0x10003, kBoundsB, 96), displayMap(kA, kBoundsA, 120)}),
              (std::vector<HeardChange>{{Type::removed, "0x10002", 1.5, true},
                                        {Type::added, "0x10003", {}, false}}))
        << "no primary reported: the primary stays as it was";
    // Indexes follow the order in which the host lists displays, not the handles.
    EXPECT_EQ(coordinates.getSystemByIndex(0)->id(), "0x10003");
    // The same list again reports nothing.
    EXPECT_EQ(refreshWith({displayMap(0x10003, kBoundsB, 96), displayMap(kA, kBoundsA, 120)}),
              std::vector<HeardChange>{});
}

TEST_F(CoordinateServiceTest, AFailedDisplayQueryEmptiesTheCache) {
    initializeWith({displayMap(kA, kBoundsA, 96, true), displayMap(kB, kBoundsB, 144)});
    listen();
    // A failed query counts as no displays: both cached displays are reported removed.
    host.fail("getDisplays", "FAILED", "no monitors");
    await(coordinates.refreshDisplays());
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].type, DisplayChangeType::removed);
    EXPECT_EQ(coordinates.displayCount(), 0);
    try {
        coordinates.virtualScreenBounds();
        ADD_FAILURE() << "no error";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "No displays available");
    }
    // The next good answer builds the cache again from nothing, so its display is reported added.
    EXPECT_EQ(refreshWith({displayMap(kA, kBoundsA, 96, true)}).front().type,
              DisplayChangeType::added);
}

TEST_F(CoordinateServiceTest, AWindowBelongsToTheDisplayItOverlapsMost) {
    initializeWith({displayMap(kA, kBoundsA, 96, true), displayMap(kB, kBoundsB, 144)});
    // The second frame spans x 1820 to 2020, giving 100 pixels on each side of 1920, so the tie
    // goes to the display listed first.
    const struct {
        Rect frame;
        std::optional<std::string> display;
    } cases[] = {
        {Rect::fromLTWH(1800, 100, 300, 200), "0x10002"},  // 120 x 200 on A, 180 x 200 on B
        {Rect::fromLTWH(1820, 100, 200, 200), "0x10001"},  // an even split: the first listed
        {Rect::fromLTWH(100, 100, 300, 200), "0x10001"},
        {Rect::fromLTWH(5000, 0, 100, 100), std::nullopt},
        {Rect::fromLTWH(1920, 1440, 100, 100), std::nullopt},  // touching a corner only
    };
    for (const auto& [frame, display] : cases) {
        EXPECT_EQ(coordinates.getDisplayIdForWindowFrame(frame), display) << rectText(frame);
    }
}

TEST_F(CoordinateServiceTest, WindowsAreRegisteredOnlyToKnownDisplays) {
    initializeWith({displayMap(kA, kBoundsA, 96, true)});
    coordinates.registerWindow(0x500, "0x10001");
    EXPECT_EQ(coordinates.getWindowDisplayId(0x500), "0x10001");
    try {
        // Registering an already registered window to an unknown display throws and keeps the old
        // mapping.
        coordinates.registerWindow(0x500, "0x99");
        ADD_FAILURE() << "no error";
    } catch (const DisplayNotFoundException& error) {
        EXPECT_STREQ(error.what(), "DisplayNotFoundException: Display \"0x99\" not found");
        EXPECT_EQ(error.displayId(), "0x99");
    }
    EXPECT_EQ(coordinates.getWindowDisplayId(0x500), "0x10001");
    coordinates.unregisterWindow(0x500);
    EXPECT_FALSE(coordinates.getWindowDisplayId(0x500).has_value());
}

TEST_F(CoordinateServiceTest, WindowMappingsFollowTheHostsFrames) {
    initializeWith({displayMap(kA, kBoundsA, 96, true), displayMap(kB, kBoundsB, 144)});
    coordinates.setLoggingEnabled(true);
    coordinates.registerWindow(0x500, "0x10001");
    coordinates.registerWindow(0x600, "0x10002");
    placeWindows({{0x500, Rect::fromLTWH(2000, 0, 800, 600)},
                  {0x600, Rect::fromLTWH(2000, 0, 800, 600)},
                  {0x700, Rect::fromLTWH(9000, 0, 10, 10)}});

    EXPECT_FALSE(await(coordinates.updateWindowDisplay(0x600))) << "already there";
    EXPECT_FALSE(await(coordinates.updateWindowDisplay(0x700))) << "outside every display";
    // A window outside every display is not given a mapping.
    EXPECT_FALSE(coordinates.getWindowDisplayId(0x700).has_value());

    // The forced refresh rechecks registered windows: 0x500 lies on B at x 2000 but was registered
    // to A, so it moves and both move lines are logged in turn.
    const auto log = output([&] { await(coordinates.forceRefresh()); });
    EXPECT_EQ(coordinates.getWindowDisplayId(0x500), "0x10002");
    EXPECT_THAT(log, HasSubstr("[CoordinateService] Force refreshing displays due to "
                               "configuration change\n"));
    EXPECT_THAT(log, HasSubstr("[CoordinateService] Window 0x500 moved from 0x10001 to 0x10002\n"
                               "[CoordinateService] Window 0x500 moved from 0x10001 to 0x10002 "
                               "after display change\n"));

    host.fail("getWindowPosition", "INVALID_HWND", "Invalid window handle");
    // A host error while fetching the frame ends in false rather than an exception.
    EXPECT_FALSE(await(coordinates.updateWindowDisplay(0x500)));
}

TEST_F(CoordinateServiceTest, AnUnregisteredWindowIsMappedByItsFrame) {
    initializeWith({displayMap(kA, kBoundsA, 96, true), displayMap(kB, kBoundsB, 144)});
    placeWindows({{0x800, Rect::fromLTWH(10, 10, 100, 100)}});
    // true reports a changed mapping; here the window had none before.
    EXPECT_TRUE(await(coordinates.updateWindowDisplay(0x800)));
    EXPECT_EQ(coordinates.getWindowDisplayId(0x800), "0x10001");
}

TEST_F(CoordinateServiceTest, NothingWorksBeforeInitialize) {
    try {
        await(coordinates.refreshDisplays());
        ADD_FAILURE() << "no error";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "CoordinateService not initialized. Call initialize() first.");
    }
    // Before initialize, updating a window is a plain false and no call reaches the host.
    EXPECT_FALSE(await(coordinates.updateWindowDisplay(0x500)));
    EXPECT_THROW(coordinates.virtualScreenBounds(), StateError);
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(CoordinateServiceTest, AFailedFirstRefreshLetsTheNextInitializeTryAgain) {
    reportDisplays({EncodableMap{{"id", kA}}});  // a display map without bounds
    // The malformed map makes initialize throw TypeError, and the error is also logged.
    std::string log =
        output([&] { EXPECT_THROW(await(coordinates.initialize(windows)), TypeError); });
    EXPECT_FALSE(coordinates.isInitialized());
    EXPECT_THAT(log, HasSubstr("[CoordinateService] ERROR: Failed to refresh displays: "));

    initializeWith({displayMap(kA, kBoundsA, 96, true)});
    EXPECT_TRUE(coordinates.isInitialized());
    // Once initialised, initialize does not query again: the two getDisplays calls are the failed
    // attempt and the one that worked.
    initializeWith({});
    EXPECT_EQ(host.callsOf("getDisplays").size(), 2u) << "initialised once";
}

TEST_F(CoordinateServiceTest, AFailingListenerDoesNotStopTheOthers) {
    initializeWith({displayMap(kA, kBoundsA, 96, true)});
    // Throws on every change; the error is logged and later listeners still run.
    coordinates.addDisplayChangeListener(
        [](auto, const auto&, const auto&) { throw std::runtime_error("listener broke"); });
    int removedCalls = 0;
    const auto removed = coordinates.addDisplayChangeListener(
        [&](auto, const auto&, const auto&) { ++removedCalls; });
    // Removed before any change, so it must never be called.
    coordinates.removeDisplayChangeListener(removed);
    listen();
    const auto log = output([&] { refreshWith({displayMap(kB, kBoundsB, 96, true)}); });
    EXPECT_EQ(heard.size(), 3u) << "removed, added, primary changed";
    EXPECT_EQ(removedCalls, 0);
    EXPECT_THAT(log, HasSubstr("[CoordinateService] ERROR: Display change listener error: "
                               "listener broke\n"));
}

TEST_F(CoordinateServiceTest, OrdinaryLinesWaitForLoggingToBeSwitchedOn) {
    reportDisplays({displayMap(kA, kBoundsA, 96, true)});
    // Logging is off until setLoggingEnabled, so these steps print none of the service's lines.
    const auto quiet = output([&] {
        await(coordinates.initialize(windows));
        coordinates.registerWindow(0x500, "0x10001");
    });
    EXPECT_THAT(quiet, Not(HasSubstr("[CoordinateService]")));

    coordinates.setLoggingEnabled(true);
    const auto loud = output([&] {
        coordinates.registerWindow(0x500, "0x10001");
        // Replacing A with B gives a removal, an addition and a primary change, logged in that
        // order.
        refreshWith({displayMap(kB, kBoundsB, 96, true)});
    });
    EXPECT_THAT(loud,
                HasSubstr("[CoordinateService] Window 0x500 registered to display 0x10001\n"));
    EXPECT_THAT(loud, HasSubstr("[CoordinateService] Display removed: 0x10001\n"
                                "[CoordinateService] Display added: 0x10002\n"
                                "[CoordinateService] Primary display changed from 0x10001 to "
                                "0x10002\n"));
}

TEST(CoordinateServiceRefresh, RefreshesPeriodicallyAfterTheFirstRefresh) {
    engine::QtTaskRunner runner;
    engine::MessengerPair messengers(runner);
    testing::FakeHost host(messengers.host());
    WindowManagerService windows(messengers.application());
    host.reply("getDisplays", EncodableList{displayMap(kA, kBoundsA, 96, true)});
    CoordinateService coordinates(std::chrono::milliseconds(30));
    await(coordinates.initialize(windows));
    // With a 30 ms interval, three getDisplays calls mean the one from initialize plus at least
    // two from the timer.
    EXPECT_TRUE(processEventsUntil([&] { return host.callsOf("getDisplays").size() >= 3; }));
}

}  // namespace
}  // namespace quorvel
