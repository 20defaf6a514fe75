// The toolbar's entries, their order and sizes in both orientations, and the theme.

#include <gmock/gmock.h>

#include "theme.h"
#include "toolbar_fixture.h"
#include "windows/toolbar/size_interceptor.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAreArray;

const std::vector<std::string> kEntryOrder = {
    "Cursor", "Draw",       "Line", "Shapes", "Arrows",    "Text", "Highlight",
    "Move",   "Screenshot", "|",    "Erase",  "Clear All", "|",    "Switch to Dark Mode",
    "gap",    "Rotate",     "|",    "Exit"};

struct Orientation {
    bool vertical;
    // The exact size the toolbar reports and the whole pixels its widget takes.
    Size exact;
    QSize content;

    friend void PrintTo(const Orientation& orientation, std::ostream* out) {
        *out << (orientation.vertical ? "vertical" : "horizontal");
    }
};

class ToolbarLayoutTest : public ToolbarTest, public ::testing::WithParamInterface<Orientation> {};

// Horizontal: ten 32-wide tool buttons, six of them 48.5 wide with their divider and
// dropdown part (28 + 0.5 + 20), each followed by 4; separators 9 wide; Clear All,
// theme, Exit 32, Rotate 30, the gap 2; all inset by 8. Vertical: the same heights,
// the widest entry decides the width: 48.5 + 16, which the widget rounds up.
INSTANTIATE_TEST_SUITE_P(Orientations, ToolbarLayoutTest,
                         ::testing::Values(Orientation{false, Size{630, 48}, QSize(630, 48)},
                                           Orientation{true, Size{64.5, 529}, QSize(65, 529)}));

TEST_P(ToolbarLayoutTest, EntriesKeepTheirOrderAndTheContentHasItsSize) {
    makeToolbar();
    if (GetParam().vertical) toolbar->rotate();
    ASSERT_TRUE(processEventsUntil([this] {
        return toolbar->content()->size() == GetParam().content;
    })) << toolbar->content()->width()
        << "x" << toolbar->content()->height();
    EXPECT_EQ(dynamic_cast<SizeInterceptor*>(toolbar->content())->measuredSize(), GetParam().exact);
    EXPECT_EQ(toolbar->isVertical(), GetParam().vertical);
    EXPECT_THAT(entryNames(), ElementsAreArray(kEntryOrder));
    // Each separator lies across the toolbar.
    for (QWidget* widget : buttons().entries()) {
        if (auto* separator = dynamic_cast<DividerGap*>(widget)) {
            EXPECT_EQ(separator->vertical(), GetParam().vertical);
        }
    }
}

TEST_F(ToolbarTest, HalfPixelDividersAddUpAlongTheRow) {
    makeToolbar();
    ASSERT_TRUE(processEventsUntil([this] { return toolbar->content()->width() == 630; }));
    // Draw starts at 36; each dropdown button is 48.5 wide and 4 apart, so every other
    // one starts on a half pixel, which its widget rounds; Move ends the run whole.
    const std::vector<std::pair<std::string, QRect>> expected = {
        {"Draw", {36, 0, 49, 32}},    {"Line", {89, 0, 48, 32}},  {"Shapes", {141, 0, 49, 32}},
        {"Arrows", {194, 0, 48, 32}}, {"Text", {246, 0, 49, 32}}, {"Highlight", {299, 0, 48, 32}},
        {"Move", {351, 0, 32, 32}},
    };
    for (const auto& [name, geometry] : expected) {
        EXPECT_EQ(entry(name).geometry(), geometry) << name;
    }
    EXPECT_EQ(dynamic_cast<ToolButton&>(entry("Draw")).layoutSize(), QSizeF(48.5, 32));
}

TEST_F(ToolbarTest, VerticalEntriesAlignToTheStartEdge) {
    makeToolbar();
    toolbar->rotate();
    ASSERT_TRUE(processEventsUntil([this] { return toolbar->content()->width() == 65; }));
    for (const char* name : {"Cursor", "Move", "Clear All", "Rotate", "Exit"}) {
        EXPECT_EQ(entry(name).x(), 0) << name;
    }
    EXPECT_GT(entry("Exit").y(), entry("Rotate").y());
}

TEST_F(ToolbarTest, RotatingTwiceGivesTheRowBack) {
    makeToolbar();
    toolbar->rotate();
    toolbar->rotate();
    ASSERT_TRUE(
        processEventsUntil([this] { return toolbar->content()->size() == QSize(630, 48); }));
    EXPECT_FALSE(toolbar->isVertical());
    EXPECT_THAT(entryNames(), ElementsAreArray(kEntryOrder));
}

// --- Theme ---

QRgb pixelAt(const QImage& image, QPoint point) {
    return image.pixel(point);
}

int lightness(QRgb color) {
    return QColor::fromRgba(color).lightness();
}

TEST_F(ToolbarTest, ThemeSwitchRecoloursTheToolbar) {
    makeToolbar();
    state.currentTool = Tools::draw;
    const QPoint background(2, 2);
    QWidget* separator = buttons().entries()[9];
    const QPoint separatorLine = separator->mapTo(toolbar.get(), separator->rect().center());
    const auto chevronTip = [this] {
        GlyphButton* dropdown = dynamic_cast<ToolButton&>(entry("Line")).dropdownPart();
        return dropdown->mapTo(toolbar.get(), dropdown->rect().center() + QPoint(0, 2));
    };
    const QPoint selectedFill = entry("Draw").mapTo(toolbar.get(), QPoint(3, 16));

    const QImage light = render();
    EXPECT_EQ(pixelAt(light, background), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(light, separatorLine), MyTheme::light().border.rgba());
    EXPECT_LT(lightness(pixelAt(light, chevronTip())), 128) << "unselected icons are black";
    EXPECT_EQ(pixelAt(light, selectedFill), 0xFF5E5CE6u);
    EXPECT_EQ(entry("Switch to Dark Mode").tooltipText(), "Switch to Dark Mode");

    tap("Switch to Dark Mode");
    EXPECT_TRUE(state.isDarkMode());
    const QImage dark = render();
    EXPECT_EQ(pixelAt(dark, background), 0xFF111111u);
    EXPECT_EQ(pixelAt(dark, separatorLine), MyTheme::dark().border.rgba());
    EXPECT_GT(lightness(pixelAt(dark, chevronTip())), 128) << "unselected icons are white";
    EXPECT_EQ(pixelAt(dark, selectedFill), 0xFF5E5CE6u) << "the selection fill is the same";
    EXPECT_EQ(entry("Switch to Light Mode").tooltipText(), "Switch to Light Mode");

    tap("Switch to Light Mode");
    EXPECT_FALSE(state.isDarkMode());
    EXPECT_EQ(pixelAt(render(), background), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quorvel::testing
