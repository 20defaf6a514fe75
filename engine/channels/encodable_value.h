#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quorvel::engine {

class EncodableValue;

// The order of map keys. A named comparison rather than operator<: with the value
// deriving from std::variant, `<` would make the compiler check variant's recursive
// three-way comparison, which does not compile.
struct EncodableValueLess {
    bool operator()(const EncodableValue& lhs, const EncodableValue& rhs) const;
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue, EncodableValueLess>;

using EncodableVariant =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                 std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                 std::vector<double>, EncodableList, EncodableMap>;

// One value of the standard message codec. An integer keeps the width it was made
// with: int32 and int64 are different values even when the numbers are equal, because
// the other side reads the width (a handle travels as int64 whatever its size).
//
// Equality and the key order are exact and total so that any value can be a map key:
// values of different types order by type, doubles compare by their bit patterns
// (NaN equals the same NaN, 0.0 and -0.0 differ).
class EncodableValue : public EncodableVariant {
  public:
    using EncodableVariant::EncodableVariant;

    EncodableValue() = default;
    // Without this a string literal would pick the bool alternative on some compilers.
    EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

    // The application's integers: 32 bits when the value fits, else 64.
    static EncodableValue integer(std::int64_t value);

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    // True for int32 and int64 alike.
    bool isInteger() const;
    // An int32 or int64 widened to 64 bits; throws std::bad_variant_access for other types.
    std::int64_t longValue() const;

    // The value stored under a text key of a map, or nullptr when this is not a map or
    // the key is absent.
    const EncodableValue* find(const std::string& key) const;

    friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs);
};

}  // namespace quorvel::engine
