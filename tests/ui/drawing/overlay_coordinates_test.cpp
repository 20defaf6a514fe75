/*
 * Checks OverlayCoordinates, which maps overlay-local points to global ones and back. It takes the
 * scale, offset and bounds from a coordinate system registered with CoordinateService when that id
 * is known, and otherwise from the display record it was given. With neither source, it keeps the
 * two spaces equal and falls back to 1920 by 1080 bounds or to a cached drawing size. The fixture
 * builds one instance on the rig's service with no record.
 */
#include "windows/drawing/overlay_coordinates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "overlay_rig.h"
#include "services/coordinate_service.h"

namespace quorvel {
namespace {

using testing::kRightBounds;
using testing::OverlayRig;
using testing::rightDisplay;

// Where each source of truth puts the overlay of the right display: the
// registered coordinate system and the root's display record must agree.
class OverlayCoordinatesTest : public ::testing::Test {
  protected:
    // The service must be monitoring and initialized before the id for index 1 can name a known
    // system; the ASSERT stops only this helper when the lookup fails.
    void registerRightDisplay() {
        rig.startMonitoring();
        testing::await(rig.coordinates.initialize(rig.windows));
        coordinates.setRegisteredDisplayId(coordinates.displayIdForIndex(1));
        ASSERT_TRUE(coordinates.coordinateSystem().has_value());
    }

    OverlayRig rig;
    OverlayCoordinates coordinates{rig.coordinates, std::nullopt};
};

TEST_F(OverlayCoordinatesTest, ScaledDisplayRightOfThePrimaryFromEitherSource) {
    // Both sources must give the same answers for the right display.
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "coordinate system" : "display record");
        if (registered) {
            registerRightDisplay();
        } else {
            coordinates.setDisplayInfo(rightDisplay());
        }
        EXPECT_EQ(coordinates.displayScaleFactor(), 1.5);
        EXPECT_EQ(coordinates.globalOffset(), (Point{1920, 0}));
        EXPECT_EQ(coordinates.displayBounds(), kRightBounds);
        // Local to global is offset plus local times scale: (1920 + 100 × 1.5, 0 + 100 × 1.5)
        // gives (2070, 150), and globalToLocal inverts it.
        EXPECT_EQ(coordinates.localToGlobal({100, 100}), (Point{2070, 150}));
        EXPECT_EQ(coordinates.globalToLocal({2070, 150}), (Point{100, 100}));
    }
}

TEST_F(OverlayCoordinatesTest, RecordIsUsedWhileTheRegisteredDisplayIsUnknown) {
    coordinates.setDisplayInfo(rightDisplay());
    // An id the service does not know yields no coordinate system, so the record is used: (1920 +
    // 10 × 1.5, 10 × 1.5) gives (1935, 15).
    coordinates.setRegisteredDisplayId("0xdead");
    EXPECT_FALSE(coordinates.coordinateSystem().has_value());
    EXPECT_EQ(coordinates.localToGlobal({10, 10}), (Point{1935, 15}));
}

TEST_F(OverlayCoordinatesTest, WithoutAnySourceTheSpacesCoincide) {
    EXPECT_EQ(coordinates.displayScaleFactor(), 1.0);
    EXPECT_EQ(coordinates.localToGlobal({30, 40}), (Point{30, 40}));
    EXPECT_EQ(coordinates.globalToLocal({30, 40}), (Point{30, 40}));
    EXPECT_EQ(coordinates.displayBounds(), Rect::fromLTWH(0, 0, 1920, 1080));

    // A cached drawing size replaces the default bounds only until clearCachedGeometry.
    coordinates.setCachedDrawingSize(1280, 720);
    EXPECT_EQ(coordinates.displayBounds(), Rect::fromLTWH(0, 0, 1280, 720));
    coordinates.clearCachedGeometry();
    EXPECT_EQ(coordinates.displayBounds(), Rect::fromLTWH(0, 0, 1920, 1080));
}

TEST_F(OverlayCoordinatesTest, DisplayIdFromServiceRecordOrIndex) {
    auto record = rightDisplay();
    record.id = 6699;
    coordinates.setDisplayInfo(record);
    // With a record, the id is the record's own id in hex, 6699 as "0x1a2b", whatever index is
    // asked; without one it is "display_" plus the index.
    EXPECT_EQ(coordinates.displayIdForIndex(2), "0x1a2b");
    coordinates.setDisplayInfo(std::nullopt);
    EXPECT_EQ(coordinates.displayIdForIndex(2), "display_2");

    registerRightDisplay();
    EXPECT_EQ(coordinates.displayIdForIndex(1), rig.coordinates.getSystemByIndex(1)->id());
}

}  // namespace
}  // namespace quorvel
