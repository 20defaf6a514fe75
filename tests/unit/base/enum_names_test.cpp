#include "base/enum_names.h"

#include <gtest/gtest.h>

#include <array>

namespace quorvel {

enum class Corner { topLeft, bottomRight };

template <>
struct EnumNames<Corner> {
    static constexpr std::string_view type = "Corner";
    static constexpr std::array<std::string_view, 2> values = {"topLeft", "bottomRight"};
};

namespace {

TEST(EnumNamesTest, PrintsValuesAndTheirTypeAndSaysUnknownOutsideTheTable) {
    EXPECT_EQ(name(Corner::bottomRight), "bottomRight");
    EXPECT_EQ(toString(Corner::topLeft), "Corner.topLeft");
    // A value read from a native library is not checked before it is printed.
    EXPECT_EQ(toString(static_cast<Corner>(7)), "Corner.unknown");
    EXPECT_EQ(name(static_cast<Corner>(-1)), "unknown");
}

TEST(EnumNamesTest, ReadsAValueBackFromItsNameOnly) {
    EXPECT_EQ(fromName<Corner>("bottomRight"), Corner::bottomRight);
    EXPECT_EQ(fromName<Corner>("topLeft"), Corner::topLeft);
    // Neither the printed type nor another case is a name of the table.
    EXPECT_EQ(fromName<Corner>("Corner.topLeft"), std::nullopt);
    EXPECT_EQ(fromName<Corner>("TopLeft"), std::nullopt);
    EXPECT_EQ(fromName<Corner>("unknown"), std::nullopt);
    EXPECT_EQ(fromName<Corner>(""), std::nullopt);
}

}  // namespace
}  // namespace quorvel
