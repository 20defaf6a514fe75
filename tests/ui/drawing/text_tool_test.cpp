/*
 * Drives the text tool on the right display's overlay with real presses, key clicks and option
 * changes, then checks the shared state: placed texts, undo steps, and the input field's
 * visibility, position, font and colours, plus what drawing captures contain. The fixture selects
 * the text tool, so a press on the layer opens the field at that logical point, while a placed
 * text lands at the converted physical point: (100, 40) at scale 1.5 on the display starting at x
 * 1920 becomes (1920 + 150, 60).
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFuture>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "overlay_rig.h"
#include "widgets/text_annotation_painter.h"
#include "widgets/text_input_field.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/drawing_text.h"

namespace quorvel {
namespace {

using testing::processEventsUntil;

// The overlay of the right display (scale 1.5 at (1920, 0)), with the text tool
// and real mouse and key events.
class TextToolTest : public ::testing::Test {
  protected:
    // Selecting the tool before any test step makes the first press open the text field rather
    // than start a stroke.
    TextToolTest() { rig.state.setTool(Tools::text); }

    // Press and release go to the same point, the release carrying no held buttons, so the layer
    // sees a click and no drag.
    void click(QPointF p) {
        testing::sendMouse(*layer, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        testing::sendMouse(*layer, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    DrawingText& text() { return overlay->text(); }
    QLineEdit& lineEdit() { return text().field().lineEdit(); }
    // Each character reaches the line edit as its own key event, so text passes through the
    // field's own key handling as user input would.
    void type(const QString& keys) { QTest::keyClicks(&lineEdit(), keys); }
    void enter() { QTest::keyClick(&lineEdit(), Qt::Key_Return); }
    // All three must hold: the field is visible, sits exactly at the clicked layer point in
    // logical pixels, and the tool reports its input open.
    bool fieldShownAt(QPoint p) {
        return text().field().isVisible() && text().field().pos() == p && text().inputOpen();
    }
    // Undoes everything and says how many steps there were.
    int undoSteps() {
        int steps = 0;
        // Undoing stops once nothing is left, so the returned count is the number of undo steps
        // the test produced; placing one text should add exactly one.
        for (; rig.state.canUndo(); ++steps) rig.state.undo();
        return steps;
    }

    testing::OverlayRig rig;
    testing::ShownOverlay shown{rig, 1, testing::rightDisplay()};
    DrawingWindow* overlay = shown.window.get();
    AnnotationLayer* layer = shown.layer;
};

TEST_F(TextToolTest, EnterPlacesTheUntrimmedTextAtTheConvertedPressAsOneStep) {
    ASSERT_NE(layer, nullptr);
    click({100, 40});
    ASSERT_TRUE(fieldShownAt({100, 40}));
    EXPECT_EQ(lineEdit().placeholderText(), "Type text...");
    EXPECT_TRUE(lineEdit().hasFocus()) << "keys typed right after the press reach the field";

    type("  hi  ");
    enter();

    ASSERT_EQ(rig.state.texts.size(), 1u);
    const TextAnnotation& placed = rig.state.texts.front();
    const TextToolOptions defaults = ToolOptions::defaults().text();
    // The placed size is the measured extent plus 8 on each axis, at the options' font size of 16
    // and regular weight.
    const Size extent = measureTextExtent("  hi  ", 16, false);
    EXPECT_EQ(placed, (TextAnnotation{.text = "  hi  ",
                                      .position = {1920 + 150, 60},
                                      .fontSize = 16,
                                      .textColor = defaults.textColor(),
                                      .backgroundColor = defaults.backgroundColor(),
                                      .isBold = false,
                                      .size = {extent.width + 8, extent.height + 8}}));
    // After Enter the field is closed, hidden and emptied, so a later submit has nothing to place.
    EXPECT_FALSE(text().inputOpen());
    EXPECT_FALSE(text().field().isVisible());
    EXPECT_TRUE(lineEdit().text().isEmpty());
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_TRUE(rig.state.texts.empty());
}

TEST_F(TextToolTest, BlankTextPlacesNothingAndAddsNoStep) {
    click({100, 40});
    type("   ");
    enter();
    EXPECT_TRUE(rig.state.texts.empty());
    EXPECT_FALSE(text().inputOpen());
    EXPECT_FALSE(rig.state.canUndo());
}

TEST_F(TextToolTest, APressElsewherePlacesPendingTextAndOpensANewField) {
    click({100, 40});
    type("first");
    click({300, 200});
    ASSERT_EQ(rig.state.texts.size(), 1u);
    EXPECT_EQ(rig.state.texts.front().text, "first");
    EXPECT_EQ(rig.state.texts.front().position, (Point{1920 + 150, 60}));
    EXPECT_TRUE(fieldShownAt({300, 200}));
    EXPECT_TRUE(lineEdit().text().isEmpty());

    // With only white space typed a press closes the field and opens none; the
    // next press opens one.
    type("  ");
    // The press with only blank text both closes the field and is consumed, which is why the
    // second press at the same point is needed to open one.
    click({500, 300});
    EXPECT_FALSE(text().inputOpen());
    EXPECT_EQ(rig.state.texts.size(), 1u);
    click({500, 300});
    EXPECT_TRUE(fieldShownAt({500, 300}));
}

TEST_F(TextToolTest, EnterAndASecondSubmitPlaceTheTextOnce) {
    click({100, 40});
    type("once");
    enter();
    // A second submit after Enter finds the field already closed, so the count below stays at one
    // text and one step.
    text().handleTextSubmitted();
    // Focus moving away from the field submits nothing either.
    lineEdit().clearFocus();
    EXPECT_EQ(rig.state.texts.size(), 1u);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(TextToolTest, LeavingTheToolPlacesTheWordTheCursorButtonDropsIt) {
    click({100, 40});
    type("kept");
    // Switching tools places the pending word before the field closes.
    rig.state.setTool(Tools::draw);
    ASSERT_EQ(rig.state.texts.size(), 1u);
    EXPECT_EQ(rig.state.texts.front().text, "kept");
    EXPECT_FALSE(text().inputOpen());

    rig.state.setTool(Tools::text);
    click({100, 40});
    type("dropped");
    // Toggling this flag closes the field without placing what was typed, so the count stays at
    // the one kept text.
    rig.state.hideTextInput = !rig.state.hideTextInput();
    EXPECT_FALSE(text().inputOpen());
    EXPECT_FALSE(lineEdit().hasFocus());
    EXPECT_EQ(rig.state.texts.size(), 1u);
}

TEST_F(TextToolTest, TheFieldTypesAtTheOptionsSizeAndABoldTextMeasuresWithItsWeight) {
    const ToolOptions defaults = ToolOptions::defaults();
    rig.state.toolOptions =
        defaults.copyWith({.text = defaults.text().copyWith({.fontSize = 24.0, .isBold = true})});
    click({100, 40});
    // The field counts logical pixels, unlike the placed text.
    EXPECT_EQ(lineEdit().font().pixelSize(), 24);
    EXPECT_TRUE(lineEdit().font().bold());
    EXPECT_LE(text().field().width(), TextInputField::kMaxWidth);
    type("Wide");
    enter();
    ASSERT_EQ(rig.state.texts.size(), 1u);
    // The measurement takes the bold flag, so a bold text's box is wider than the same word
    // measured regular.
    const Size bold = measureTextExtent("Wide", 24, true);
    EXPECT_EQ(rig.state.texts.front().size, (Size{bold.width + 8, bold.height + 8}));
    EXPECT_GT(bold.width, measureTextExtent("Wide", 24, false).width);
}

// The card's options change while the field is open: the field shows the text as
// it will be placed.
TEST_F(TextToolTest, TheOpenFieldFollowsTheOptionsChosenAfterItOpened) {
    click({100, 40});
    type("Later");
    const ToolOptions defaults = ToolOptions::defaults();
    rig.state.toolOptions =
        defaults.copyWith({.text = defaults.text().copyWith({.fontSize = 40.0,
                                                             .textColor = Color(0xFFFF0000),
                                                             .backgroundColor = Color(0xFFFFEB3B),
                                                             .isBold = true})});
    EXPECT_EQ(lineEdit().font().pixelSize(), 40);
    EXPECT_TRUE(lineEdit().font().bold());
    EXPECT_EQ(lineEdit().text(), "Later") << "what was typed stays";
    const QImage field = text().field().grab().toImage();
    // Ten pixels in from the right edge at mid-height lies past the short word, on the field's
    // background.
    const QColor inside = field.pixelColor(field.width() - 10, field.height() / 2);
    EXPECT_EQ(inside, QColor(0xFFFFEB3B)) << "the new background";
    bool redLetters = false;
    for (int y = 0; y < field.height(); ++y) {
        for (int x = 0; x < field.width(); ++x) {
            const QRgb p = field.pixel(x, y);
            // A pixel counts as a red letter when red is high and green and blue both low; any one
            // such pixel is enough.
            redLetters = redLetters || (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80);
        }
    }
    EXPECT_TRUE(redLetters) << "the letters in the new colour";
}

TEST_F(TextToolTest, TheEmptyFieldShowsItsHintInHalfTheTextColour) {
    const ToolOptions defaults = ToolOptions::defaults();
    rig.state.toolOptions =
        defaults.copyWith({.text = defaults.text().copyWith({.textColor = Color(0xFFFF0000)})});
    click({100, 40});
    // The reddest pixel inside the box right of the caret: red letters, or half-red
    // ones on the dark background (the glyphs' blending makes their cores somewhat
    // lighter than half-way).
    const auto reddest = [this] {
        const QImage image = text().field().grab().toImage();
        int most = 0;
        // The margins of 4, and starting at x 12, keep the scan off the field's border and the
        // caret.
        for (int y = 4; y < image.height() - 4; ++y) {
            for (int x = 12; x < image.width() - 4; ++x) {
                const QRgb pixel = image.pixel(x, y);
                most = std::max(most, qRed(pixel) - std::max(qGreen(pixel), qBlue(pixel)));
            }
        }
        return most;
    };
    // A hint between 60 and 200 is the half-strength red the test expects; typed letters in full
    // red then exceed 240.
    const int hint = reddest();
    EXPECT_GT(hint, 60);
    EXPECT_LT(hint, 200);
    type("Typed");
    EXPECT_GT(reddest(), 240);
}

TEST_F(TextToolTest, APressOffTheDisplayIsIgnored) {
    // The right overlay's display begins at 1920: a point left of its layer's origin
    // lies on the other display.
    click({-10, 40});
    EXPECT_FALSE(text().inputOpen());
}

TEST_F(TextToolTest, PlacedTextsAndTheOpenFieldAreInTheDrawingCapture) {
    click({100, 40});
    type("Hello");
    enter();
    click({300, 200});
    processEventsUntil([] { return false; }, 50);
    const QImage image = overlay->captureDrawingToImage();
    // Physical pixels: the placed text's box at (150, 60), the field's blue border
    // at (450, 300).
    EXPECT_EQ(qAlpha(image.pixel(152, 62)), 0xCC) << "the text's translucent background";
    const QColor border = image.pixelColor(451, 320);
    EXPECT_GT(border.blue(), 200);
    EXPECT_LT(border.red(), 100);
}

TEST_F(TextToolTest, AnOpenFieldAloneIsAnsweredToADrawingRequest) {
    click({300, 200});
    processEventsUntil([] { return false; }, 50);
    ASSERT_TRUE(rig.state.texts.empty());
    const QFuture<QImage> request = rig.state.requestDrawingCapture();
    // The request resolves asynchronously, so events are processed until it finishes or 6000 ms
    // pass.
    processEventsUntil([&request] { return request.isFinished(); }, 6000);
    ASSERT_TRUE(request.isFinished());
    const QImage image = request.result();
    ASSERT_FALSE(image.isNull()) << "the field is drawn";
    // The field's blue border at (450, 300) of the layer, whose display begins at 1920.
    const QColor border = image.pixelColor(QPoint(1920 + 451, 320) - image.offset());
    EXPECT_GT(border.blue(), 200);
    EXPECT_LT(border.red(), 100);
}

}  // namespace
}  // namespace quorvel
