/*
 * Tests the options card that ToolOptionsDialog builds for each drawing tool, against one
 * AnnotationState shared by the whole fixture. open() replaces the card on every call, so a test
 * that loops over tools only ever inspects the latest card. texts() and swatch() find labels and
 * colour swatches by walking the card's child widgets. Clicks and slider moves go to those
 * children, and the results are read back from state.toolOptions(). Each test checks both that the
 * value was written and that the widgets show the selection.
 */
#include "widgets/tool_options_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "overlay_rig.h"
#include "services/annotation_state.h"
#include "theme.h"
#include "widgets/option_controls.h"

namespace quorvel {
namespace {

using testing::processEventsUntil;

class ToolOptionsDialogTest : public ::testing::Test {
  protected:
    // The provider is a Qt child of `themed`, so it is deleted with it; every card is created with
    // `themed` as its parent, so the theme sits above each card in the widget tree.
    ToolOptionsDialogTest() { new ThemeProvider(MyTheme::light(), &themed); }

    ToolOptionsDialog& open(Tools tool) {
        // The new card is built before the old one is released, and assigning it deletes the
        // previous card, so later searches only see this card's children.
        card = std::make_unique<ToolOptionsDialog>(tool, state, &themed);
        // Lays the card out at its fixed width and content height before any test reads or grabs
        // its children.
        card->resize(ToolOptionsDialog::kWidth, card->contentHeight());
        return *card;
    }

    // The title, then the group labels in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        // findChildren searches at every depth, in the order Qt walks the child tree; the expected
        // lists in TitlesAndGroupsPerTool depend on that order.
        for (const QLabel* label : card->findChildren<QLabel*>()) {
            result.push_back(label->text().toStdString());
        }
        return result;
    }

    // Only direct children of the card that contain at least one ColorSwatch count as palettes,
    // numbered from 0. Within the chosen palette it returns the swatch whose colour equals `color`
    // exactly.
    ColorSwatch& swatch(int palette, Color color) const {
        const auto palettes = card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        std::vector<ColorSwatch*> found;
        int index = -1;
        for (QWidget* child : palettes) {
            const auto swatches = child->findChildren<ColorSwatch*>();
            if (swatches.empty()) continue;
            // The index only advances for children that hold swatches, so other direct children do
            // not shift the numbering. On the text card, palette 0 is the text colour and 1 the
            // background.
            if (++index != palette) continue;
            for (ColorSwatch* swatch : swatches) {
                if (swatch->color() == color) return *swatch;
            }
        }
        // Reached when `palette` is past the last palette or the colour is not in it; throwing
        // makes the test fail instead of returning a reference to nothing.
        throw std::runtime_error("no such swatch");
    }

    QWidget themed;
    AnnotationState state;
    std::unique_ptr<ToolOptionsDialog> card;
};

// The "WIDTH: 4", "WIDTH: 20" and "SIZE: 16" entries show that a slider label carries the current
// default value. Tools without options get only the generic title.
TEST_F(ToolOptionsDialogTest, TitlesAndGroupsPerTool) {
    const struct {
        Tools tool;
        std::vector<std::string> texts;
    } cases[] = {
        {Tools::draw, {"Draw Options", "PATTERN", "WIDTH: 4", "COLOR"}},
        {Tools::line, {"Line Options", "PATTERN", "WIDTH: 4", "COLOR"}},
        {Tools::arrows, {"Arrow Options", "PATTERN", "WIDTH: 4", "DIRECTION", "COLOR"}},
        {Tools::shapes, {"Shape Options", "SHAPE", "STYLE", "BORDER", "WIDTH: 4", "COLOR"}},
        {Tools::text, {"Text Options", "SIZE: 16", "TEXT COLOR", "BACKGROUND COLOR", "STYLE"}},
        {Tools::hightlight, {"Highlight Options", "WIDTH: 20", "COLOR"}},
        {Tools::images, {"Image Options", "Select an image to add"}},
        {Tools::cursor, {"Tool Options"}},
        {Tools::erase, {"Tool Options"}},
    };
    for (const auto& c : cases) {
        // Names the tool in any failure from this pass of the loop.
        SCOPED_TRACE(ToolOptionsDialog::titleFor(c.tool).toStdString());
        open(c.tool);
        EXPECT_EQ(texts(), c.texts);
    }
}

TEST_F(ToolOptionsDialogTest, DefaultTextBackgroundIsCheckedWhiteAndTheTextColourBlack) {
    open(Tools::text);
    // Palettes in order: text colour, background.
    ColorSwatch& background = swatch(1, Color(0xCC000000));
    // Both palettes of the text card are expected to start with one swatch selected; checkColor()
    // is the colour of the check mark drawn on a selected swatch.
    EXPECT_TRUE(background.selected());
    EXPECT_EQ(background.checkColor(), QColor(Qt::white));
    ColorSwatch& text = swatch(0, Color(0xFFFFFFFF));
    EXPECT_TRUE(text.selected());
    EXPECT_EQ(text.checkColor(), QColor(Qt::black));
    // The transparent background swatch is present but not selected by default.
    EXPECT_FALSE(swatch(1, Color(0x00000000)).selected());
}

// Each case builds a lone swatch and compares only the colour its check mark would be drawn in;
// the two highlight cases both expect black.
TEST_F(ToolOptionsDialogTest, CheckColoursFollowLuminanceExceptOnHighlights) {
    const struct {
        Color color;
        PaletteKind palette;
        QColor check;
    } cases[] = {
        {Color(0xFFFFEB3B), PaletteKind::stroke, Qt::black},  // yellow is light
        {Color(0xFF2196F3), PaletteKind::stroke, Qt::white},
        {Color(0xFF4CAF50), PaletteKind::shape, Qt::white},
        {Color(0xFFFFFFFF), PaletteKind::background, Qt::black},
        {Color(0x660000FF), PaletteKind::highlight, Qt::black},
        {Color(0x66999999), PaletteKind::highlight, Qt::black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color.argb);
        // The swatch is built on `themed`, outside any card, and is destroyed at the end of each
        // pass.
        EXPECT_EQ(ColorSwatch(c.color, c.palette, true, &themed).checkColor(), c.check);
    }
}

TEST_F(ToolOptionsDialogTest, TransparentBackgroundIsChosenWithItsDiagonalAndCheck) {
    open(Tools::text);
    ColorSwatch& transparent = swatch(1, Color(0x00000000));
    // QTest clicks at the widget's centre with a press and a release.
    QTest::mouseClick(&transparent, Qt::LeftButton);
    // The click writes the colour into the shared state at once, with no event loop pass.
    EXPECT_EQ(state.toolOptions().text().backgroundColor(), Color(0x00000000));
    EXPECT_TRUE(transparent.selected());
    // Selecting a background swatch clears the selection of the previous default in the same
    // palette.
    EXPECT_FALSE(swatch(1, Color(0xCC000000)).selected());

    // grab() paints the swatch into a pixmap without showing it; the coordinates below are in the
    // swatch's own pixels.
    const QImage image = transparent.grab().toImage();
    const auto at = [&image](int x, int y) { return image.pixelColor(x, y); };
    // The red diagonal from upper right to lower left, inset 6 while selected.
    EXPECT_GT(at(7, 17).red(), 200);
    // High red and low green tell the diagonal apart from the white fill and the black check.
    EXPECT_LT(at(7, 17).green(), 120);
    // The black check mark through the centre's left.
    EXPECT_LT(at(9, 12).value(), 100);
    // White elsewhere inside.
    EXPECT_EQ(at(8, 8), QColor(Qt::white));
}

TEST_F(ToolOptionsDialogTest, LineColourLeavesDrawAndArrowsAlone) {
    // Snapshots the defaults so the draw and arrows colours can be compared after the line colour
    // changes.
    const ToolOptions before = state.toolOptions();
    open(Tools::line);
    QTest::mouseClick(&swatch(0, Color(0xFF2196F3)), Qt::LeftButton);
    EXPECT_EQ(state.toolOptions().line().color(), Color(0xFF2196F3));
    EXPECT_EQ(state.toolOptions().draw().color(), before.draw().color());
    EXPECT_EQ(state.toolOptions().arrows().color(), before.arrows().color());
    EXPECT_TRUE(swatch(0, Color(0xFF2196F3)).selected());
    // Relies on the default line colour being a swatch other than the one clicked.
    EXPECT_FALSE(swatch(0, before.line().color()).selected());
}

TEST_F(ToolOptionsDialogTest, ChipsWriteTheirValueAndShowTheSelection) {
    open(Tools::arrows);
    // Chips come back in the tree-walk order; the trailing comments name what indices 1 and 3 set.
    const auto chips = card->findChildren<ChoiceChip*>();
    ASSERT_EQ(chips.size(), 4);
    QTest::mouseClick(chips[3], Qt::LeftButton);  // Two-sided
    EXPECT_TRUE(state.toolOptions().arrows().twoSidedArrow());
    EXPECT_TRUE(chips[3]->selected());
    // chips[2] is expected to show as unselected once chips[3] is chosen.
    EXPECT_FALSE(chips[2]->selected());
    QTest::mouseClick(chips[1], Qt::LeftButton);  // Dashed
    EXPECT_EQ(state.toolOptions().arrows().pattern(), StrokePattern::dashed);
    // The pattern chip on the arrows card leaves the draw tool's pattern at solid.
    EXPECT_EQ(state.toolOptions().draw().pattern(), StrokePattern::solid);
}

// Holding the slider down makes each setValue a step of a drag; the listener proves a value is
// written on every step, not only when the slider is released.
TEST_F(ToolOptionsDialogTest, SizeSliderWritesEveryStepAndRelabels) {
    open(Tools::text);
    std::vector<double> written;
    // Runs on every change to toolOptions and records the text size at that moment.
    state.toolOptions.addListener(
        [this, &written] { written.push_back(state.toolOptions().text().fontSize()); });
    auto* slider = card->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 16);
    slider->setSliderDown(true);
    for (int value = 17; value <= 20; ++value) slider->setValue(value);
    slider->setSliderDown(false);
    EXPECT_EQ(written, (std::vector<double>{17, 18, 19, 20}));
    // Index 1 is the size label, the first label after the title.
    EXPECT_EQ(texts()[1], "SIZE: 20");
}

TEST_F(ToolOptionsDialogTest, PickImageRequestsThePickerAndClosesLater) {
    // Starting visible lets the test see the card close itself.
    state.toolOptionsVisible = true;
    open(Tools::images);
    auto* pick = card->findChild<QAbstractButton*>();
    ASSERT_NE(pick, nullptr);
    pick->click();
    EXPECT_TRUE(state.pickImageRequested());
    // Right after the click the card is still visible, so the close has to come from a later
    // event.
    EXPECT_TRUE(state.toolOptionsVisible());
    // Pumps the event loop until the card has been hidden or the limit of 1000 runs out.
    EXPECT_TRUE(processEventsUntil([this] { return !state.toolOptionsVisible(); }, 1000));
}

}  // namespace
}  // namespace quorvel
