/*
 * Tests the picture tool of the drawing overlay in two parts. The first part is the geometry of
 * placing, previewing, cornering and resizing a picture, which keeps the picture's aspect ratio
 * and a shorter side of at least 50. The second part uses two live overlays: it picks a file
 * through the real Qt file dialog, places the picture with a click, draws it across displays and
 * under texts, turns it by its EXIF orientation, reports unreadable files, and resizes or moves it
 * with the move tool. The fixture writes a green PNG into a scratch directory, and pick() drives
 * the dialog before clicks land on the overlay's annotation layer. greenAt then probes captures of
 * that layer to find where the picture was drawn.
 */
#include "windows/drawing/drawing_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "overlay_rig.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::output;
using testing::processEventsUntil;

// A picture of ratio 2:1, the size most sizing cases place.
const Size kWide{400, 200};

TEST(ImageSizingTest, PlacementKeepsTheRatioAndTheShorterSideAtLeast50) {
    // A drag from (100, 100) to (40, 130) is 60 left and 30 down, so the picture lies left of the
    // start with its right edge at 100. A 2:1 picture with a shorter side of at least 50 is 100 ×
    // 50, so its left edge is 0.
    EXPECT_EQ(placedImageRect({100, 100}, {40, 130}, kWide), Rect::fromLTWH(0, 100, 100, 50));
    // A click: the smallest picture.
    EXPECT_EQ(placedImageRect({100, 100}, {100, 100}, kWide), Rect::fromLTWH(100, 100, 100, 50));
    // A drag 400 wide and 50 high gives 400 × 200: the width sets the size and the height follows
    // the ratio.
    EXPECT_EQ(placedImageRect({100, 100}, {500, 150}, kWide), Rect::fromLTWH(100, 100, 400, 200));
    // A tall picture dragged up and left.
    EXPECT_EQ(placedImageRect({300, 300}, {200, 100}, {100, 400}),
              Rect::fromLTWH(250, 100, 50, 200));
}

TEST(ImageSizingTest, PreviewOfAClickIsLargerThanThePlacedPicture) {
    // A click previews at 200 × 100, twice the 100 × 50 that the same click places.
    EXPECT_EQ(previewImageRect({100, 100}, {100, 100}, kWide), Rect::fromLTWH(100, 100, 200, 100));
    EXPECT_EQ(previewImageRect({100, 100}, {103, 104}, {100, 400}),
              Rect::fromLTWH(100, 100, 75, 300));
    // A real drag previews exactly the rectangle it places.
    EXPECT_EQ(previewImageRect({100, 100}, {40, 130}, kWide), Rect::fromLTWH(0, 100, 100, 50));
}

TEST(ImageSizingTest, CornerHandlesReachLessThanSix) {
    const Rect picture = Rect::fromLTWH(100, 100, 400, 200);
    // The reach is measured per axis from the corner: 5.9 below the top-left corner hits it, and 6
    // misses it.
    EXPECT_EQ(getCornerHandleAt({100, 105.9}, picture), ImageCorner::topLeft);
    EXPECT_EQ(getCornerHandleAt({100, 106}, picture), std::nullopt);
    // (504, 304) is 4 past the corner at (500, 300) on each axis, so points outside the picture
    // also count.
    EXPECT_EQ(getCornerHandleAt({504, 304}, picture), ImageCorner::bottomRight);
    // 5.9 left of the left edge at 100, on the bottom edge.
    EXPECT_EQ(getCornerHandleAt({94.1, 300}, picture), ImageCorner::bottomLeft);
    // On a picture smaller than the reach the first corner in order wins.
    EXPECT_EQ(getCornerHandleAt({2, 2}, Rect::fromLTWH(0, 0, 4, 4)), ImageCorner::topLeft);
}

TEST(ImageSizingTest, ResizingKeepsTheOppositeCornerAndFlipsPastIt) {
    const Rect picture = Rect::fromLTWH(100, 100, 400, 200);
    // The third argument is how far the corner moved. Moving 100 right makes the picture 500 wide,
    // and the height follows the ratio to 250 rather than to 210.
    EXPECT_EQ(resizedImageRect(picture, ImageCorner::bottomRight, {100, 10}),
              Rect::fromLTWH(100, 100, 500, 250));
    // The top-left corner dragged past the bottom-right one: the picture lies
    // beyond it, 200 wide.
    EXPECT_EQ(resizedImageRect(picture, ImageCorner::topLeft, {600, 250}),
              Rect::fromLTWH(500, 300, 200, 100));
    // Dragged onto the fixed corner: never smaller than 50 on the shorter side.
    EXPECT_EQ(resizedImageRect(picture, ImageCorner::topRight, {-400, 200}),
              Rect::fromLTWH(100, 300, 100, 50));
}

// Two overlays from the shared fixture plus a scratch directory holding an opaque green 400 × 200
// PNG.
class PicturesOnOverlaysTest : public testing::TwoOverlaysFixture {
  protected:
    void SetUp() override {
        TwoOverlaysFixture::SetUp();
        // Stops here if the base fixture failed, so that no picture is written for a broken rig.
        if (HasFatalFailure()) return;
        QImage picture(400, 200, QImage::Format_ARGB32);
        picture.fill(QColor(0, 200, 0));
        pngPath = scratch.filePath("green.png");
        ASSERT_TRUE(picture.save(pngPath));
    }

    // Chooses the images tool and picks `path` in the dialog that opens.
    void pick(const QString& path) {
        rig.state.setTool(Tools::images);
        // The dialog opens only after events are processed, so the test waits for it.
        ASSERT_TRUE(processEventsUntil([this] { return left->images().dialog() != nullptr; }));
        QFileDialog* dialog = left->images().dialog();
        // As a user does: the path typed into the name field, then Enter.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // The object name of the line edit belongs to Qt's own non-native file dialog.
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        // Returns once the picker has closed, whether the file was read or refused.
        processEventsUntil([this] { return !left->images().pickerOpen(); });
    }

    static AnnotationLayer& layerOf(DrawingWindow& overlay) {
        // The layer that receives the test's clicks is the overlay's AnnotationLayer child.
        return *overlay.findChild<AnnotationLayer*>();
    }

    static bool greenAt(const QImage& image, int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        // Full opacity is required, so green seen through a translucent box does not count as the
        // picture.
        return pixel.green() > 150 && pixel.red() < 50 && pixel.alpha() == 255;
    }

    QTemporaryDir scratch;
    QString pngPath;
};

TEST_F(PicturesOnOverlaysTest, OneDialogPlacesThePictureByAClickAndUndoTakesItAway) {
    // The log must show a second attempt being skipped while the picker is active, so only one
    // dialog opens.
    std::string log = output([&] { pick(pngPath); });
    EXPECT_THAT(log, HasSubstr("[DrawingWindow] File picker already active, skipping"));
    EXPECT_FALSE(rig.windows.filePickerActive());
    // Closing the picker clears both the picker flag and the passthrough override.
    EXPECT_FALSE(rig.windows.passthroughOverrideActive());
    ASSERT_TRUE(left->images().pendingImagePath().has_value());

    // A click at (300, 200) places the smallest 2:1 picture, 100 × 50, from that point.
    QTest::mouseClick(&layerOf(*left), Qt::LeftButton, {}, QPoint(300, 200));
    ASSERT_EQ(rig.state.images.size(), 1u);
    EXPECT_EQ(rig.state.images[0].bounds(), Rect::fromLTWH(300, 200, 100, 50));
    EXPECT_FALSE(left->images().pendingImagePath().has_value());
    const QImage drawn = left->captureDrawingToImage();
    EXPECT_TRUE(greenAt(drawn, 350, 225));
    // x 450 is past the picture's right edge at 400.
    EXPECT_FALSE(greenAt(drawn, 450, 225));

    rig.state.undo();
    EXPECT_TRUE(rig.state.images.empty());
    EXPECT_FALSE(greenAt(left->captureDrawingToImage(), 350, 225));
}

TEST_F(PicturesOnOverlaysTest, APictureAcrossTwoDisplaysShowsOnBoth) {
    // The picture spans x 1820 to 2220, across the edge at 1920 where the right display begins.
    rig.state.images.push_back(ImageAnnotation{pngPath.toStdString(), {1820, 100}, Size{400, 200}});
    rig.state.notifyAnnotationsChanged();
    EXPECT_TRUE(greenAt(left->captureDrawingToImage(), 1900, 200));
    // The right display has the scale 1.5: its part starts at its left edge.
    EXPECT_TRUE(greenAt(right->captureDrawingToImage(), 150, 200));
}

TEST_F(PicturesOnOverlaysTest, TextsLieOverPictures) {
    rig.state.images.push_back(ImageAnnotation{pngPath.toStdString(), {100, 100}, Size{400, 200}});
    rig.state.texts.push_back(TextAnnotation{.text = "Over",
                                             .position = {200, 150},
                                             .fontSize = 16,
                                             .textColor = Color(0xFFFFFFFF),
                                             .backgroundColor = Color(0xCC000000),
                                             .size = {60, 30}});
    // Texts and pictures are drawn again only after this notification.
    rig.state.notifyAnnotationsChanged();
    const QImage drawn = left->captureDrawingToImage();
    // (150, 150) lies inside the picture at 100..500 but left of the text box, which starts at
    // 200.
    EXPECT_TRUE(greenAt(drawn, 150, 150)) << "the picture around the text";
    // The text's translucent black box darkens the picture under it.
    const QColor boxCorner = drawn.pixelColor(202, 152);
    EXPECT_LT(boxCorner.green(), 100) << "the text's box is under the picture";
}

TEST_F(PicturesOnOverlaysTest, APortraitPhotoTurnedByItsOrientationIsPlacedUpright) {
    // Stored 400 × 200 and marked to be turned a quarter (EXIF orientation 6), as a
    // camera held upright stores its photo.
    QImage stored(400, 200, QImage::Format_RGB32);
    stored.fill(QColor(0, 200, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(stored.save(&buffer, "jpeg"));
    const char orientation[] = {
        '\xFF', '\xE1', 0,  34, 'E', 'x', 'i', 'f', 0, 0,        // APP1 of 34 bytes
        'I',    'I',    42, 0,  8,   0,   0,   0,                // the TIFF header, little-endian
        1,      0,                                               // one entry:
        0x12,   0x01,   3,  0,  1,   0,   0,   0,   6, 0, 0, 0,  // orientation, SHORT, 6
        0,      0,      0,  0};                                  // no next directory
    // Placed right after the two-byte start-of-image marker, so the APP1 segment comes before the
    // image data.
    jpeg.insert(2, orientation, sizeof orientation);
    const QString photo = scratch.filePath("portrait.jpg");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    // Confirms that Qt itself reads the orientation, so a failure below points at the placement
    // and not at the file.
    ASSERT_EQ(QImageReader(photo).transformation(), QImageIOHandler::TransformationRotate90)
        << "the file carries the orientation";

    pick(photo);
    ASSERT_TRUE(left->images().pendingImagePath().has_value());
    QTest::mouseClick(&layerOf(*left), Qt::LeftButton, {}, QPoint(300, 200));
    ASSERT_EQ(rig.state.images.size(), 1u);
    // A click places the shorter side at 50: 50 wide and 100 high, upright.
    EXPECT_EQ(rig.state.images[0].bounds(), Rect::fromLTWH(300, 200, 50, 100));
    const QImage drawn = left->captureDrawingToImage();
    // The box is x 300..350 and y 200..300. These points near its bottom-left and top-right
    // corners fail if the stored 400 × 200 shape were drawn unturned.
    EXPECT_TRUE(greenAt(drawn, 310, 290)) << "the photo fills its box to the bottom";
    EXPECT_TRUE(greenAt(drawn, 340, 210)) << "and to the right";
}

TEST_F(PicturesOnOverlaysTest, AnUnreadablePictureIsExplainedToTheUserAndLeavesNothingPending) {
    QFile green(pngPath);
    ASSERT_TRUE(green.open(QIODevice::ReadOnly));
    // The valid PNG's bytes, cut below to its first 20.
    const QByteArray png = green.readAll();
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"words.png", "not a picture"},
        // A PNG signature and a cut-off header: Qt's reader alone says "Unknown error".
        {"head.png", png.left(20)},
        {"empty.png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratch.filePath(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        const std::string log = output([&] { pick(path); });
        EXPECT_THAT(log, HasSubstr("[DrawingWindow] Error picking image: Cannot read "));
        EXPECT_FALSE(left->images().pendingImagePath().has_value());
        EXPECT_FALSE(rig.windows.filePickerActive());
        EXPECT_FALSE(rig.windows.passthroughOverrideActive());

        QMessageBox* message = left->images().unreadableMessage();
        ASSERT_NE(message, nullptr) << "the user is told, not only the log";
        const std::string text = message->text().toStdString();
        EXPECT_THAT(text, HasSubstr(std::string("Cannot read ") + c.name + ": "));
        // The message must give a reason, and "Unknown error" does not count as one.
        EXPECT_THAT(text, Not(HasSubstr("Unknown error")));
        message->close();
        ASSERT_TRUE(processEventsUntil([this] { return !left->images().unreadableMessage(); }));
        // Leaves the images tool, so the next case's pick changes the tool again and opens a fresh
        // dialog.
        rig.state.setTool(Tools::cursor);
    }
}

TEST_F(PicturesOnOverlaysTest, AnOverlayGoingAwayWithTheDialogOpenRestoresThePassthrough) {
    rig.state.setTool(Tools::images);
    ASSERT_TRUE(processEventsUntil([this] { return left->images().dialog() != nullptr; }));
    // An open dialog holds the passthrough override. Destroying the overlay must release it and
    // the picker flag together.
    EXPECT_TRUE(rig.windows.passthroughOverrideActive());
    left.reset();
    EXPECT_FALSE(rig.windows.filePickerActive());
    EXPECT_FALSE(rig.windows.passthroughOverrideActive());
}

TEST_F(PicturesOnOverlaysTest, TheMoveToolResizesByACornerAsOneUndoStep) {
    rig.state.images.push_back(ImageAnnotation{pngPath.toStdString(), {100, 100}, Size{400, 200}});
    rig.state.notifyAnnotationsChanged();
    rig.state.setTool(Tools::move);
    AnnotationLayer& layer = layerOf(*left);
    // The press is 2 inside the bottom-right corner at (500, 300), within the reach of 6, so the
    // drag resizes.
    QTest::mousePress(&layer, Qt::LeftButton, {}, QPoint(498, 298));
    QTest::mouseMove(&layer, QPoint(548, 303));
    QTest::mouseMove(&layer, QPoint(598, 308));
    // Two moves and one release, 100 right in all, give 500 × 250 and make a single undo step.
    QTest::mouseRelease(&layer, Qt::LeftButton, {}, QPoint(598, 308));
    ASSERT_EQ(rig.state.images.size(), 1u);
    EXPECT_EQ(rig.state.images[0].bounds(), Rect::fromLTWH(100, 100, 500, 250));

    // Inside, away from the corners: a move.
    QTest::mousePress(&layer, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(&layer, QPoint(310, 220));
    QTest::mouseRelease(&layer, Qt::LeftButton, {}, QPoint(310, 220));
    EXPECT_EQ(rig.state.images[0].bounds(), Rect::fromLTWH(110, 120, 500, 250));

    // The first undo reverts the move only, and the second reverts the whole resize in one step.
    rig.state.undo();
    EXPECT_EQ(rig.state.images[0].bounds(), Rect::fromLTWH(100, 100, 500, 250));
    rig.state.undo();
    EXPECT_EQ(rig.state.images[0].bounds(), Rect::fromLTWH(100, 100, 400, 200));
}

}  // namespace
}  // namespace quorvel
