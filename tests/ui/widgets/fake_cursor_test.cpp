/*
 * Tests how FakeCursorHelper maps each tool and its ToolOptions to a FakeCursorConfig, and how
 * FakeCursorPainter draws such configs. The config sets the shape, box size, stroke width, primary
 * colour and a contrasting outline colour. Each config is drawn into a transparent square image,
 * and the tests read single pixels from it. They also check that equality, hashing and
 * shouldRepaint agree in ignoring the stroke width.
 */
#include "widgets/fake_cursor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr Color kYellow{0xFFFFEB3B};
constexpr Color kDarkBlue{0xFF0D1B6E};
constexpr Color kBlack{0xFF000000};
constexpr Color kWhite{0xFFFFFFFF};

// Replaces only the draw colour in the default options; the nested copyWith keeps every other draw
// setting at its default, so tests differ from the defaults in colour alone.
ToolOptions withDrawColor(Color color) {
    const ToolOptions defaults = ToolOptions::defaults();
    return defaults.copyWith({.draw = defaults.draw().copyWith({.color = color})});
}

QImage render(const FakeCursorConfig& config) {
    // ceil rounds a fractional size up, so 24.5 would give a 25-pixel canvas that holds the whole
    // box, while the painter still gets the unrounded size.
    const int side = static_cast<int>(std::ceil(config.size));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent lets the tests treat any nonzero alpha as ink from the cursor.
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    FakeCursorPainter(config).paint(canvas, QSizeF(config.size, config.size));
    return image;
}

TEST(FakeCursorHelperTest, EachToolHasItsShapeSizeAndHotspot) {
    struct Case {
        std::optional<Tools> tool;
        FakeCursorType type;
        double size;
        Point hotspot;
    };
    // Pointer shapes keep their hotspot at the origin, at the tip; centred shapes put it at half
    // the size on both axes, so 24 gives (12, 12) and the eraser's 40 gives (20, 20).
    const std::vector<Case> cases{
        {std::nullopt, FakeCursorType::pointer, 24, {0, 0}},
        {Tools::cursor, FakeCursorType::pointer, 24, {0, 0}},
        {Tools::draw, FakeCursorType::crosshair, 24, {12, 12}},
        {Tools::line, FakeCursorType::crosshair, 24, {12, 12}},
        {Tools::shapes, FakeCursorType::crosshair, 24, {12, 12}},
        {Tools::arrows, FakeCursorType::crosshair, 24, {12, 12}},
        {Tools::erase, FakeCursorType::eraser, 40, {20, 20}},
        {Tools::move, FakeCursorType::moveIcon, 24, {12, 12}},
        // The I-beam's top centre sits on the pointer.
        {Tools::text, FakeCursorType::text, 24, {12, 0}},
        {Tools::hightlight, FakeCursorType::highlighter, 24, {12, 12}},
        {Tools::images, FakeCursorType::image, 24, {12, 12}},
        {Tools::screenshot, FakeCursorType::move, 24, {12, 12}},
    };
    for (const Case& c : cases) {
        // The tool-less row is labelled "none" so a failing expectation still names its row.
        const std::string label = c.tool ? std::string(name(*c.tool)) : "none";
        const FakeCursorConfig config =
            FakeCursorHelper::getCursorForTool(c.tool, ToolOptions::defaults());
        EXPECT_EQ(config.type, c.type) << label;
        EXPECT_EQ(config.size, c.size) << label;
        EXPECT_EQ(config.strokeWidth, 2.0) << label;
        // The hotspot is computed from the type and size alone, so it is checked on the values the
        // helper just chose.
        EXPECT_EQ(FakeCursorHelper::getHotspotOffset(config.type, config.size), c.hotspot) << label;
    }
    // A none cursor draws nothing, yet its hotspot still sits at the origin.
    EXPECT_EQ(FakeCursorHelper::getHotspotOffset(FakeCursorType::none, 24), (Point{0, 0}));
}

TEST(FakeCursorHelperTest, ToolColoursAreOutlinedInTheirContrast) {
    // Yellow is light (luminance above 0.5): a black outline; dark blue a white one.
    const FakeCursorConfig yellow =
        FakeCursorHelper::getCursorForTool(Tools::draw, withDrawColor(kYellow));
    // The primary colour is the chosen draw colour itself; only the outline depends on its
    // luminance.
    EXPECT_EQ(yellow.primaryColor, kYellow);
    EXPECT_EQ(yellow.secondaryColor, kBlack);
    const FakeCursorConfig blue =
        FakeCursorHelper::getCursorForTool(Tools::draw, withDrawColor(kDarkBlue));
    EXPECT_EQ(blue.secondaryColor, kWhite);
    // Middle grey 0xBC lies just above 0.5, 0xBA just below.
    EXPECT_EQ(FakeCursorHelper::getContrastColor(Color(0xFFBCBCBC)), kBlack);
    EXPECT_EQ(FakeCursorHelper::getContrastColor(Color(0xFFBABABA)), kWhite);
    // The text cursor takes the text colour (white by default), the highlighter
    // always a black outline.
    const ToolOptions defaults = ToolOptions::defaults();
    EXPECT_EQ(FakeCursorHelper::getCursorForTool(Tools::text, defaults).secondaryColor, kBlack);
    const FakeCursorConfig marker = FakeCursorHelper::getCursorForTool(Tools::hightlight, defaults);
    EXPECT_EQ(marker.primaryColor, defaults.highlight().color());
    EXPECT_EQ(marker.secondaryColor, kBlack);
}

// Two configs that differ only in stroke width must compare equal and hash alike, or hashed
// lookups and repaint checks would disagree.
TEST(FakeCursorConfigTest, EqualityAndHashIgnoreTheStrokeWidth) {
    const FakeCursorConfig a{.type = FakeCursorType::crosshair, .primaryColor = kYellow};
    FakeCursorConfig b = a;
    b.strokeWidth = 5;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<FakeCursorConfig>{}(a), std::hash<FakeCursorConfig>{}(b));
    FakeCursorConfig other = a;
    other.secondaryColor = kWhite;
    EXPECT_FALSE(a == other);
    // shouldRepaint is called on the new painter with the old one as argument; it is true only
    // when the configs compare unequal.
    EXPECT_TRUE(FakeCursorPainter(other).shouldRepaint(FakeCursorPainter(a)));
    EXPECT_FALSE(FakeCursorPainter(b).shouldRepaint(FakeCursorPainter(a)));
}

TEST(FakeCursorPainterTest, CrosshairCentreIsThePrimaryColourInsideItsOutline) {
    const QImage image =
        render(FakeCursorHelper::getCursorForTool(Tools::draw, withDrawColor(kYellow)));
    // The exact primary colour at the centre and its diagonal neighbour shows that the inner
    // stroke is painted over the outline, not under it.
    EXPECT_EQ(image.pixel(12, 12), kYellow.argb);
    EXPECT_EQ(image.pixel(11, 11), kYellow.argb);
    // The left arm (4 to 8 pixels left of the centre, R = 10) in yellow, with black
    // along it where the wider outline shows.
    EXPECT_EQ(image.pixel(5, 12), kYellow.argb);
    // A gray level of 0 with nonzero alpha means a black outline pixel two rows above the arm,
    // where only the wider outline reaches.
    EXPECT_EQ(qGray(image.pixel(5, 10)), 0);
    EXPECT_GT(qAlpha(image.pixel(5, 10)), 0);
    // Nothing at the corners.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
}

TEST(FakeCursorPainterTest, EraserIsACircleOfTheBoxWithAShortPlus) {
    const QImage image =
        render(FakeCursorHelper::getCursorForTool(Tools::erase, ToolOptions::defaults()));
    // R = 19: the ring crosses the horizontal axis at x = 1 and x = 39.
    EXPECT_GT(qAlpha(image.pixel(1, 20)), 200);
    EXPECT_GT(qAlpha(image.pixel(38, 20)), 200);
    // The plus's arms reach 5.7 pixels from the centre: opaque white at 4, only the
    // faint 10 % fill at 8.
    EXPECT_EQ(image.pixel(16, 20), kWhite.argb);
    // An alpha between 0 and 40 matches the faint fill and not the plus's stroke.
    EXPECT_LT(qAlpha(image.pixel(12, 20)), 40);
    EXPECT_GT(qAlpha(image.pixel(12, 20)), 0);
}

TEST(FakeCursorPainterTest, EveryShapeButNoneDrawsInsideItsBox) {
    for (const FakeCursorType type :
         {FakeCursorType::pointer, FakeCursorType::crosshair, FakeCursorType::eraser,
          FakeCursorType::move, FakeCursorType::text, FakeCursorType::image,
          FakeCursorType::highlighter}) {
        // Only the type and colour are set, so the size and other fields come from the config's
        // defaults.
        const QImage image = render({.type = type, .primaryColor = kDarkBlue});
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            // A pixel counts as painted if it has any alpha at all, even antialiased edges.
            for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
        }
        // The enum is printed as an integer so a failure names its shape.
        EXPECT_GT(painted, 20) << static_cast<int>(type);
    }
    const QImage none = render({.type = FakeCursorType::none});
    for (int y = 0; y < none.height(); ++y) {
        // ASSERT stops at the first stray pixel, so a none cursor that drew anything fails at
        // once.
        for (int x = 0; x < none.width(); ++x) ASSERT_EQ(qAlpha(none.pixel(x, y)), 0);
    }
}

}  // namespace
}  // namespace quorvel
