/*
 * Checks formatDouble's text for doubles. It uses the shortest digits that round-trip and adds
 * ".0" to integral values. Plain decimals run from 1e-6 up to 1e20, and exponents appear only
 * beyond them, as "e+21" or "e-7" with no padding. NaN and the infinities are spelled out.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel {
namespace {

TEST(FormatDoubleTest, ShortestTextAsDecimalsWithExponentsOnlyAtTheExtremes) {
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
        {100000.0, "100000.0"},
        {2000000.0, "2000000.0"},
        {123456789012.5, "123456789012.5"},
        {1e20, "100000000000000000000.0"},
        {0.0001, "0.0001"},
        {-0.000001, "-0.000001"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {1e-7, "1e-7"},
        {-2.5e-10, "-2.5e-10"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    // The expected text is streamed with each failure, so a mismatch names its case.
    for (const Case& c : cases) EXPECT_EQ(formatDouble(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace quorvel
