#include "windows/drawing/drawing_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "overlay_rig.h"
#include "windows/drawing/drawing_tooltip.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel {
namespace {

using ::testing::HasSubstr;
using testing::output;
using testing::processEventsUntil;

TEST(DialogPlacementTest, BesideTheToolbarInsideTheScreen) {
    const auto horizontal = [](double x, double y) { return Rect::fromLTWH(x, y, 600, 50); };
    const auto vertical = [](double x, double y) { return Rect::fromLTWH(x, y, 50, 600); };
    const struct {
        const char* name;
        Rect toolbar;
        std::optional<Point> anchor;
        Point position;
        std::string side;
    } cases[] = {
        {"horizontal at the top", horizontal(660, 20), std::nullopt, {835, 78}, "below"},
        {"horizontal at the bottom", horizontal(660, 1000), std::nullopt, {835, 692}, "above"},
        {"vertical at the right edge", vertical(1850, 240), std::nullopt, {1592, 390}, "left"},
        {"vertical at the left edge", vertical(10, 240), std::nullopt, {68, 390}, "right"},
        {"anchor near the left edge", horizontal(0, 20), Point{30, 70}, {16, 78}, "below"},
        {"anchor near the right edge", horizontal(1300, 20), Point{1900, 70}, {1654, 78}, "below"},
        {"vertical anchor near the bottom", vertical(10, 240), Point{60, 1070}, {68, 764}, "right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = calculateDialogPosition({.toolbar = c.toolbar, .anchor = c.anchor});
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->position, c.position);
        EXPECT_EQ(placement->side, c.side);
    }
}

TEST(DialogPlacementTest, RelativeToTheOverlaysOrigin) {
    // A toolbar on a second display to the right, placed within that overlay.
    const auto placement = calculateDialogPosition({.toolbar = Rect::fromLTWH(2580, 20, 600, 50),
                                                    .screenWidth = 1024,
                                                    .screenHeight = 768,
                                                    .origin = {1920, 0}});
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->position, (Point{758, 78}));
}

TEST(DialogPlacementTest, NeverUnderTheToolbar) {
    const Size tallCard{250, 560};
    const struct {
        const char* name;
        Rect toolbar;
        double screenWidth;
        double screenHeight;
        Point position;
        std::string side;
    } cases[] = {
        // Neither above nor below a horizontal toolbar on a 720-pixel-high screen.
        {"beside a horizontal toolbar",
         Rect::fromLTWH(340, 300, 600, 50),
         1280,
         720,
         {948, 45},
         "right"},
        {"left of it at the right edge",
         Rect::fromLTWH(660, 300, 600, 50),
         1280,
         720,
         {402, 45},
         "left"},
        // No side holds it: the side with the most room, off the screen there.
        {"off the screen rather than under it",
         Rect::fromLTWH(100, 200, 1080, 50),
         1280,
         600,
         {515, 258},
         "below"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = calculateDialogPosition({.toolbar = c.toolbar,
                                                        .screenWidth = c.screenWidth,
                                                        .screenHeight = c.screenHeight,
                                                        .card = tallCard});
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->position, c.position);
        EXPECT_EQ(placement->side, c.side);
        const Rect card = Rect::fromLTWH(placement->position.x, placement->position.y,
                                         tallCard.width, tallCard.height);
        EXPECT_FALSE(card.left < c.toolbar.right && c.toolbar.left < card.right &&
                     card.top < c.toolbar.bottom && c.toolbar.top < card.bottom);
    }
}

TEST(DialogPlacementTest, AScreenTooSmallForTheCardHasNoPlacement) {
    const Rect toolbar = Rect::fromLTWH(10, 10, 100, 40);
    EXPECT_FALSE(calculateDialogPosition({.toolbar = toolbar, .screenWidth = 281}));
    EXPECT_FALSE(calculateDialogPosition({.toolbar = toolbar, .screenHeight = 331}));
    EXPECT_TRUE(
        calculateDialogPosition({.toolbar = toolbar, .screenWidth = 282, .screenHeight = 332}));
}

class TwoOverlaysTest : public testing::TwoOverlaysFixture {
  protected:
    // Opens the line card with the toolbar at `toolbar` (physical pixels) on the
    // right display, which has the ratio 1.5, and waits for its first placement.
    void openLineCardBeside(const Rect& toolbar) {
        rig.host.reply("getWindowPosition", engine::EncodableMap{{"x", 1920}, {"y", 0}});
        rig.host.reply("getWindowSize", engine::EncodableMap{{"width", 1536}, {"height", 1152}});
        // The host's screen height is the first display's.
        rig.host.reply("getScreenHeight", 1080.0);
        rig.host.sendWindowEvent(testing::windowEvent("moved", 0x100, "Quorvel Toolbar", toolbar));
        ASSERT_TRUE(
            processEventsUntil([this] { return rig.windows.cachedToolbarFrame().has_value(); }));
        rig.state.setTool(Tools::line);
        rig.state.toolOptionsDisplayId = *right->registeredDisplayId();
        rig.state.toolOptionsVisible = true;
        ASSERT_TRUE(
            processEventsUntil([this] { return right->dialog().dialogPosition().has_value(); }));
    }

    static bool cardVisible(const DrawingWindow& overlay) {
        return overlay.dialog().layer()->isVisible();
    }
};

TEST_F(TwoOverlaysTest, ShowsOnlyOnTheToolbarsDisplayAndFallsBackBesideTheAnchor) {
    rig.state.setTool(Tools::draw);
    rig.state.toolOptionsDisplayId = *right->registeredDisplayId();
    rig.state.toolOptionsAnchor = Point{400, 60};
    const std::string log = output([&] {
        rig.state.toolOptionsVisible = true;
        // Placed once measured: the height then is the card's own.
        processEventsUntil([this] { return right->dialog().dialogSize().height != 300.0; });
        processEventsUntil([] { return false; }, 600);
    });
    EXPECT_THAT(log, HasSubstr("[DrawingWindow] Using button position fallback: "
                               "Offset(400.0, 60.0)"));
    EXPECT_TRUE(cardVisible(*right));
    EXPECT_FALSE(cardVisible(*left));
    // Without a toolbar frame the card stands beside the anchor.
    EXPECT_FALSE(right->dialog().dialogPosition().has_value());
    const double height = right->dialog().dialogSize().height;
    EXPECT_EQ(right->dialog().layer()->pos(), QPoint(416, static_cast<int>(60 - height / 2)));
    EXPECT_EQ(right->dialog().layer()->card()->tool(), Tools::draw);
}

TEST_F(TwoOverlaysTest, FollowsTheToolbarFrameOfItsOwnOverlay) {
    openLineCardBeside(Rect::fromLTWH(2400, 30, 900, 75));
    // Centred below the toolbar: x = (2400 - 1920) / 1.5 + 300 - 125, y = 70 + 8.
    EXPECT_EQ(right->dialog().dialogPosition()->x, 495);
    EXPECT_EQ(right->dialog().dialogPosition()->y, 78);
    EXPECT_EQ(right->dialog().dialogSide(), "below");
    // The measured height replaces the first guess of 300.
    EXPECT_TRUE(
        processEventsUntil([this] { return right->dialog().dialogSize().height != 300.0; }));

    // The anchor of the pressed button arrives later: the card moves under it.
    rig.state.toolOptionsAnchor = Point{700, 70};
    EXPECT_EQ(right->dialog().dialogPosition()->x, 700 - 125);
    EXPECT_EQ(right->dialog().dialogPosition()->y, 78);
}

// A toolbar near the bottom of a display lower than the first one: the card goes
// above it, inside this display.
TEST_F(TwoOverlaysTest, MeasuresTheOverlayThatShowsTheCardNotTheFirstDisplay) {
    openLineCardBeside(Rect::fromLTWH(2400, 750, 900, 75));
    // The toolbar's top is at 750 / 1.5 = 500 in this overlay of 768, too low for the
    // card below it; placed again once measured.
    const DrawingDialog& dialog = right->dialog();
    processEventsUntil([&] {
        return dialog.dialogSize().height != 300.0 &&
               dialog.dialogPosition()->y == 500 - 8 - dialog.dialogSize().height;
    });
    EXPECT_EQ(dialog.dialogSide(), "above");
    EXPECT_EQ(dialog.dialogPosition()->y, 500 - 8 - dialog.dialogSize().height);
}

TEST_F(TwoOverlaysTest, EscapeAndASecondOpeningCloseAndReopen) {
    rig.state.setTool(Tools::text);
    rig.state.toolOptionsVisible = true;
    ASSERT_TRUE(processEventsUntil([this] { return cardVisible(*left); }));
    // While the display is unknown, every overlay shows it.
    EXPECT_TRUE(cardVisible(*right));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(left.get(), &escape);
    EXPECT_FALSE(rig.state.toolOptionsVisible());
    ASSERT_TRUE(processEventsUntil([this] { return !cardVisible(*left); }, 2000));
    EXPECT_FALSE(left->dialog().dialogShown());

    rig.state.toolOptionsVisible = true;
    EXPECT_TRUE(left->dialog().dialogShown());
    rig.state.toolOptionsVisible = false;
    // Reopened while scaling out: the card stays.
    rig.state.toolOptionsVisible = true;
    processEventsUntil([] { return false; }, 400);
    EXPECT_TRUE(cardVisible(*left));
    EXPECT_TRUE(left->dialog().layer()->card()->isVisible());
}

TEST_F(TwoOverlaysTest, AnOverlayThatDoesNotKnowItsDisplayYetShowsNoCardAndNoTooltip) {
    // A display switched off and on again quickly: its new overlay has no host
    // window to register with yet.
    const auto unregistered = rig.makeOverlay(2, testing::rightDisplay());
    rig.showAndPaint(*unregistered);
    const std::string shownOn = *right->registeredDisplayId();
    rig.state.setTool(Tools::draw);
    rig.state.toolOptionsDisplayId = shownOn;
    rig.state.toolOptionsVisible = true;
    rig.state.tooltipDisplayId = shownOn;
    rig.state.tooltipText = std::string("Draw");
    rig.state.tooltipPosition = Point{100, 80};
    rig.state.tooltipSide = std::string("below");
    ASSERT_TRUE(processEventsUntil([this] { return cardVisible(*right); }));
    EXPECT_TRUE(right->tooltip().isVisible());

    EXPECT_FALSE(unregistered->registeredDisplayId().has_value());
    EXPECT_FALSE(cardVisible(*unregistered));
    EXPECT_FALSE(unregistered->tooltip().isVisible());
}

TEST_F(TwoOverlaysTest, TooltipScalesInOnceMovesBetweenButtonsAndHidesAtOnce) {
    const auto show = [this](const std::string& text, Point position) {
        rig.state.tooltipDisplayId = *right->registeredDisplayId();
        rig.state.tooltipText = text;
        rig.state.tooltipPosition = position;
        rig.state.tooltipSide = std::string("below");
    };
    TooltipLayer& shown = right->tooltip();
    show("Draw", {100, 80});
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(left->tooltip().isVisible());
    EXPECT_EQ(shown.pos(), QPoint(100, 80));
    EXPECT_LT(shown.scale(), 0.5);
    ASSERT_TRUE(processEventsUntil([&shown] { return shown.scale() == 1.0; }, 1000));

    // The next button: new text and place, no new scale-in.
    show("Line", {140, 80});
    EXPECT_EQ(shown.scale(), 1.0);
    EXPECT_EQ(shown.shownText(), "Line");
    EXPECT_EQ(shown.pos(), QPoint(140, 80));

    // The hide clears the display id with the rest: nothing is drawn from then on.
    rig.state.tooltipText = std::nullopt;
    rig.state.tooltipPosition = std::nullopt;
    rig.state.tooltipSide = std::nullopt;
    rig.state.tooltipDisplayId = std::nullopt;
    EXPECT_FALSE(shown.isVisible());
    ASSERT_TRUE(processEventsUntil([&shown] { return !shown.shownText(); }, 1000));
    EXPECT_EQ(shown.scale(), 0.0);
    // A later show scales in from 0 again.
    show("Text", {100, 80});
    EXPECT_LT(shown.scale(), 0.5);
}

}  // namespace
}  // namespace quorvel
