/*
 * Tests DisplayCoordinateSystem, which maps points between logical, local and virtual spaces for
 * one display and prints itself as text. The constructor takes an id, an index, bounds in virtual
 * coordinates, a scale, a pixel ratio and a primary flag. Scaling converts between logical and
 * local points, and adding the bounds' origin converts local to virtual.
 */
#include "models/coordinate_system.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(DisplayCoordinateSystemTest, ConvertsBetweenTheThreeSpaces) {
    const DisplayCoordinateSystem right("0x1a2b", 1, Rect::fromLTWH(1920, 0, 2880, 1620), 1.5, 1.5,
                                        false);
    EXPECT_EQ(right.virtualOrigin(), (Point{1920, 0}));
    // With ratio 1.5, logical 100,100 scales to 150,150. Adding origin 1920,0 gives virtual
    // 2070,150, and the combined conversion gets the same result in one step.
    EXPECT_EQ(right.logicalToPhysical({100, 100}), (Point{150, 150}));
    EXPECT_EQ(right.physicalToLogical({150, 150}), (Point{100, 100}));
    EXPECT_EQ(right.localToVirtual({150, 150}), (Point{2070, 150}));
    EXPECT_EQ(right.virtualToLocal({2070, 150}), (Point{150, 150}));
    EXPECT_EQ(right.logicalToVirtual({100, 100}), (Point{2070, 150}));
    EXPECT_EQ(right.virtualToLogical({2070, 150}), (Point{100, 100}));
}

TEST(DisplayCoordinateSystemTest, DisplayLeftOfThePrimaryHasANegativeOrigin) {
    const DisplayCoordinateSystem left("0x2", 1, Rect::fromLTWH(-1280, 0, 1280, 1024), 1.25, 1.25,
                                       false);
    EXPECT_EQ(left.virtualOrigin().x, -1280);
    const Point logical = left.virtualToLogical({-1000, 500});
    // Virtual -1000,500 minus origin -1280,0 is local 280,500. Dividing by 1.25 gives logical
    // 224,400, and converting back returns the start point.
    EXPECT_EQ(logical, (Point{224, 400}));
    EXPECT_EQ(left.logicalToVirtual(logical), (Point{-1000, 500}));
}

TEST(DisplayCoordinateSystemTest, UnitRatioAtTheOriginChangesNothing) {
    const DisplayCoordinateSystem primary("0x1", 0, Rect::fromLTWH(0, 0, 1920, 1080), 1.0, 1.0,
                                          true);
    // Fractional coordinates show that a unit ratio and zero origin pass points through exactly.
    const Point p{123.25, 456.5};
    EXPECT_EQ(primary.logicalToVirtual(p), p);
    EXPECT_EQ(primary.virtualToLogical(p), p);
    EXPECT_EQ(primary.logicalToPhysical(p), p);
    EXPECT_EQ(primary.virtualToLocal(p), p);
}

TEST(DisplayCoordinateSystemTest, TextForm) {
    struct Case {
        DisplayCoordinateSystem system;
        const char* text;
    };
    // Width and height come from the cut edges. Here -1280.7 becomes -1280 and -10.5 becomes -10,
    // the width 0.2 + 1280.7 = 1280.9 prints as 1280, and the height 1013.9 + 10.5 = 1024.4 prints
    // as 1024.
    const Case cases[] = {
        {{"0x10001", 0, Rect::fromLTWH(0, 0, 1920, 1080), 1.0, 1.0, true},
         "DisplayCoordinateSystem[id=0x10001, index=0, bounds=1920x1080@(0,0), scale=1.0, "
         "pixelRatio=1.0, primary=true"},
        // Fractions are cut toward zero, also left of and above the origin.
        {{"0xabc", 2, Rect{-1280.7, -10.5, 0.2, 1013.9}, 1.25, 1.5, false},
         "DisplayCoordinateSystem[id=0xabc, index=2, bounds=1280x1024@(-1280,-10), scale=1.25, "
         "pixelRatio=1.5, primary=false"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.system.toString(), c.text);
}

}  // namespace
}  // namespace quorvel
