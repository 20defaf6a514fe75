/*
 * Checks formatDouble against a table: whole numbers keep a trailing .0, other values print the
 * shortest digits that read back, large ones switch to exponent form, and NaN and the infinities
 * get names.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel {
namespace {

TEST(FormatDoubleTest, ShortestTextWithWholeNumbersKeepingAFraction) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {96.0, "96.0"},
        {-3.0, "-3.0"},
        {0.0, "0.0"},
        {1.25, "1.25"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    // Streaming the expected text labels which case failed.
    for (const Case& c : cases) EXPECT_EQ(formatDouble(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace quorvel
