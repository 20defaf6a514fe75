#include "base/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quorvel {

namespace {

// Decimals from a millionth up to 10^21, exponents outside: the range in which a
// decimal stays short enough to read in a log line.
bool readsAsDecimal(double magnitude) {
    return magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21);
}

// "1e-07" -> "1e-7": no leading zeros in the exponent.
void trimExponent(std::string& text) {
    const auto sign = text.find_first_of("+-", text.find('e'));
    const auto digits = text.find_first_not_of('0', sign + 1);
    text.erase(sign + 1, digits - sign - 1);
}

}  // namespace

std::string formatDouble(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    const bool decimal = readsAsDecimal(std::fabs(value));
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                      decimal ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer.data(), result.ptr);
    if (!decimal) {
        trimExponent(text);
    } else if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace quorvel
