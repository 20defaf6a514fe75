/*
 * Checks the tool option records: the values ToolOptions::defaults() gives each tool, and that
 * copyWith replaces only the fields named in its designated-initialiser argument. copyWith returns
 * a new record and leaves its receiver unchanged. An Observable holding the whole set notifies on
 * every assignment. Tests build nested records the way a caller changes one tool: copy that tool's
 * record with one field, then copy the set with the new record.
 */
#include "models/tool_options.h"

#include <gtest/gtest.h>

#include "utils/observable.h"

namespace quorvel {
namespace {

// kRed is the colour every default stroke and shape record must carry; kBlue only needs to differ
// from it so that a replacement is visible.
constexpr Color kRed{0xFFF44336};
constexpr Color kBlue{0xFF2196F3};

// Compares the four stroke fields one at a time, so a failure names the field that differs.
void expectSameStrokeOptions(const StrokeToolOptions& a, const StrokeToolOptions& b) {
    EXPECT_EQ(a.pattern(), b.pattern());
    EXPECT_EQ(a.strokeWidth(), b.strokeWidth());
    EXPECT_EQ(a.color(), b.color());
    EXPECT_EQ(a.twoSidedArrow(), b.twoSidedArrow());
}

TEST(ToolOptionsTest, Defaults) {
    const ToolOptions options = ToolOptions::defaults();
    // Draw, line and arrows hold the same record type, so one set of expectations covers all
    // three.
    for (const StrokeToolOptions* stroke : {&options.draw(), &options.line(), &options.arrows()}) {
        EXPECT_EQ(stroke->pattern(), StrokePattern::solid);
        EXPECT_EQ(stroke->strokeWidth(), 4.0);
        EXPECT_EQ(stroke->color(), kRed);
        EXPECT_FALSE(stroke->twoSidedArrow());
    }
    const ShapeToolOptions& shapes = options.shapes();
    EXPECT_EQ(shapes.shape(), ShapeKind::square);
    EXPECT_EQ(shapes.fillStyle(), ShapeFillStyle::stroke);
    EXPECT_EQ(shapes.borderPattern(), BorderPattern::solid);
    EXPECT_EQ(shapes.borderWidth(), 4.0);
    EXPECT_EQ(shapes.color(), kRed);
    const TextToolOptions& text = options.text();
    EXPECT_EQ(text.fontSize(), 16.0);
    EXPECT_EQ(text.textColor(), Color(0xFFFFFFFF));
    EXPECT_EQ(text.backgroundColor(), Color(0xCC000000));
    EXPECT_FALSE(text.isBold());
    EXPECT_EQ(options.highlight().strokeWidth(), 20.0);
    EXPECT_EQ(options.highlight().color(), Color(0x66FFFF00));
}

TEST(ToolOptionsTest, ChangingOneToolLeavesTheOthers) {
    // What the options card does: copy the record with one field, then the whole set.
    const ToolOptions defaults = ToolOptions::defaults();
    const ToolOptions changed =
        defaults.copyWith({.line = defaults.line().copyWith({.color = kBlue})});
    EXPECT_EQ(changed.line().color(), kBlue);
    EXPECT_EQ(changed.draw().color(), kRed);
    EXPECT_EQ(changed.arrows().color(), kRed);
    // The source set still has its red line after the copy, so copyWith did not touch its
    // receiver.
    EXPECT_EQ(defaults.line().color(), kRed);
    EXPECT_EQ(changed.line().strokeWidth(), 4.0);
}

TEST(ToolOptionsTest, CopyWithKeepsEveryOmittedField) {
    const TextToolOptions bold = ToolOptions::defaults().text().copyWith({.isBold = true});
    // A copy taken from a copy keeps the bold flag the first one set, so fields survive chained
    // copies.
    const TextToolOptions bigger = bold.copyWith({.fontSize = 24.0});
    EXPECT_TRUE(bigger.isBold());
    EXPECT_EQ(bigger.fontSize(), 24.0);
    EXPECT_EQ(bigger.backgroundColor(), Color(0xCC000000));

    const ShapeToolOptions circle = ToolOptions::defaults().shapes().copyWith(
        {.shape = ShapeKind::circle, .fillStyle = ShapeFillStyle::fill, .borderWidth = 8.0});
    EXPECT_EQ(circle.shape(), ShapeKind::circle);
    EXPECT_EQ(circle.fillStyle(), ShapeFillStyle::fill);
    EXPECT_EQ(circle.borderPattern(), BorderPattern::solid);
    EXPECT_EQ(circle.borderWidth(), 8.0);
    EXPECT_EQ(circle.color(), kRed);

    const StrokeToolOptions arrows = ToolOptions::defaults().arrows().copyWith(
        {.pattern = StrokePattern::dashed, .twoSidedArrow = true});
    EXPECT_EQ(arrows.pattern(), StrokePattern::dashed);
    EXPECT_TRUE(arrows.twoSidedArrow());
    EXPECT_EQ(arrows.strokeWidth(), 4.0);

    const HighlightToolOptions wide =
        ToolOptions::defaults().highlight().copyWith({.strokeWidth = 40.0});
    EXPECT_EQ(wide.strokeWidth(), 40.0);
    EXPECT_EQ(wide.color(), Color(0x66FFFF00));

    // With no fields given, copyWith yields a record equal field by field to its source.
    expectSameStrokeOptions(ToolOptions::defaults().draw().copyWith(),
                            ToolOptions::defaults().draw());
}

TEST(ToolOptionsTest, EveryReplacementNotifies) {
    Observable<ToolOptions> toolOptions(ToolOptions::defaults());
    int notifications = 0;
    toolOptions.addListener([&] { ++notifications; });
    // Each copy equals the value already held, yet both assignments notify: the observable does
    // not compare before notifying.
    toolOptions = toolOptions.value().copyWith();
    toolOptions = toolOptions.value().copyWith();
    EXPECT_EQ(notifications, 2);
    expectSameStrokeOptions(toolOptions.value().draw(), ToolOptions::defaults().draw());
}

}  // namespace
}  // namespace quorvel
