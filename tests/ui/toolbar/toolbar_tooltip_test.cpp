#include "windows/toolbar/toolbar_tooltip.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel {
namespace {

TEST(TooltipPlacementTest, BesideTheButtonOffTheToolbar) {
    const Size tip{80, 30};
    const struct {
        const char* name;
        Rect toolbar;
        Point button;
        Size overlay;
        bool vertical;
        Size tooltip;
        Point position;
        std::string side;
    } cases[] = {
        {"horizontal near the top: 8 below, centred",
         Rect::fromLTWH(660, 20, 600, 50),
         {700, 45},
         {1920, 1080},
         false,
         tip,
         {660, 78},
         "below"},
        {"horizontal button near the left edge stays 8 inside",
         Rect::fromLTWH(0, 20, 600, 50),
         {20, 45},
         {1920, 1080},
         false,
         tip,
         {8, 78},
         "below"},
        {"horizontal 12 above the bottom: above",
         Rect::fromLTWH(660, 1018, 600, 50),
         {700, 1043},
         {1920, 1080},
         false,
         tip,
         {660, 980},
         "above"},
        {"vertical at the left edge: right of it",
         Rect::fromLTWH(5, 200, 50, 600),
         {30, 300},
         {1920, 1080},
         true,
         tip,
         {63, 285},
         "right"},
        {"vertical at the right edge: left of it",
         Rect::fromLTWH(1865, 200, 50, 600),
         {1890, 300},
         {1920, 1080},
         true,
         tip,
         {1777, 285},
         "left"},
        {"too wide for either side: below by free space",
         Rect::fromLTWH(150, 300, 50, 400),
         {175, 400},
         {400, 1080},
         true,
         {300, 30},
         {25, 708},
         "below"},
        {"no room anywhere: the overlay's centre",
         Rect::fromLTWH(150, 20, 50, 460),
         {175, 100},
         {400, 500},
         true,
         {300, 30},
         {50, 235},
         "right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = placeTooltip({.tooltip = c.tooltip,
                                             .toolbar = c.toolbar,
                                             .buttonCentre = c.button,
                                             .buttonBottom = c.button.y + 16,
                                             .overlay = c.overlay,
                                             .vertical = c.vertical});
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->position, c.position);
        EXPECT_EQ(placement->side, c.side);
    }
}

TEST(TooltipPlacementTest, AnOverlayTooSmallForTheTooltipPublishesNothing) {
    const auto place = [](Size overlay) {
        return placeTooltip({.tooltip = {80, 30},
                             .toolbar = Rect::fromLTWH(0, 0, 20, 20),
                             .buttonCentre = {10, 10},
                             .buttonBottom = 20,
                             .overlay = overlay,
                             .vertical = false});
    };
    EXPECT_FALSE(place({95, 500}));
    EXPECT_FALSE(place({500, 45}));
    EXPECT_TRUE(place({500, 500}));
}

}  // namespace
}  // namespace quorvel
