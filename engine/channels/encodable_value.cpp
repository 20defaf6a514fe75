/*
 * Gives EncodableValue an exact, total order and equality, used both as EncodableMap's key order
 * and as operator==, along with integer helpers and a lookup by text key. compareValues orders by
 * variant index first and then dispatches to a compareSame overload for the shared alternative.
 * Lists and maps compare element by element, recursing into compareValues for nested values, and
 * doubles compare through their bit patterns.
 */
#include "engine/channels/encodable_value.h"

#include <algorithm>
#include <bit>
#include <compare>
#include <limits>

namespace quorvel::engine {
namespace {

// One three-way comparison per element, so comparing nested values costs time linear in
// their size: a pair of `<` calls per level would double at every level of nesting.
std::strong_ordering compareValues(const EncodableValue& lhs, const EncodableValue& rhs);

// Doubles order by bit pattern (sign-adjusted) so that NaN keys keep the map's order
// strict and equality matches what is encoded.
std::strong_ordering compareDoubles(double lhs, double rhs) {
    // Non-negative doubles keep their bits, which already grow with magnitude. Negative ones (sign
    // bit set, so bits < 0) map to min - bits - 1, which reverses their order. So -0.0, whose bits
    // equal min, maps to -1, just below +0.0 at 0.
    auto orderKey = [](double value) {
        const auto bits = std::bit_cast<std::int64_t>(value);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits - 1 : bits;
    };
    return orderKey(lhs) <=> orderKey(rhs);
}

// Covers bool, the integers, string and the integer and byte vectors, which all have a strong <=>
// of their own.
template <typename T>
std::strong_ordering compareSame(const T& lhs, const T& rhs) {
    return lhs <=> rhs;
}

// All nulls are equal.
std::strong_ordering compareSame(std::monostate, std::monostate) {
    return std::strong_ordering::equal;
}

std::strong_ordering compareSame(double lhs, double rhs) {
    return compareDoubles(lhs, rhs);
}

// Elements go through compareDoubles because the built-in <=> on doubles is only a partial
// ordering.
std::strong_ordering compareSame(const std::vector<double>& lhs, const std::vector<double>& rhs) {
    return std::lexicographical_compare_three_way(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                                                  compareDoubles);
}

std::strong_ordering compareSame(const EncodableList& lhs, const EncodableList& rhs) {
    return std::lexicographical_compare_three_way(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                                                  compareValues);
}

std::strong_ordering compareSame(const EncodableMap& lhs, const EncodableMap& rhs) {
    // Entries compare by key, then by value; both maps are sorted by the same order, so equal maps
    // line up entry by entry.
    return std::lexicographical_compare_three_way(
        lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), [](const auto& left, const auto& right) {
            const std::strong_ordering keys = compareValues(left.first, right.first);
            return keys != 0 ? keys : compareValues(left.second, right.second);
        });
}

std::strong_ordering compareValues(const EncodableValue& lhs, const EncodableValue& rhs) {
    // Different alternatives order by their index, so int32 5 sorts before int64 5 and the two are
    // unequal.
    if (lhs.index() != rhs.index()) {
        return lhs.index() <=> rhs.index();
    }
    return std::visit(
        [&rhs](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            // The indices match here, so std::get cannot throw.
            return compareSame(left, std::get<T>(rhs));
        },
        static_cast<const EncodableVariant&>(lhs));
}

}  // namespace

// Example: -5 becomes an int32, and 3000000000, which is above the int32 maximum, stays an int64.
EncodableValue EncodableValue::integer(std::int64_t value) {
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        return EncodableValue(static_cast<std::int32_t>(value));
    }
    return EncodableValue(value);
}

bool EncodableValue::isInteger() const {
    return std::holds_alternative<std::int32_t>(*this) ||
           std::holds_alternative<std::int64_t>(*this);
}

std::int64_t EncodableValue::longValue() const {
    if (const auto* narrow = std::get_if<std::int32_t>(this)) {
        return *narrow;
    }
    return std::get<std::int64_t>(*this);
}

const EncodableValue* EncodableValue::find(const std::string& key) const {
    const auto* map = std::get_if<EncodableMap>(this);
    if (map == nullptr) {
        return nullptr;
    }
    // The key is wrapped as a string value, so only entries whose keys are strings can match.
    const auto entry = map->find(EncodableValue(key));
    return entry == map->end() ? nullptr : &entry->second;
}

bool EncodableValueLess::operator()(const EncodableValue& lhs, const EncodableValue& rhs) const {
    return compareValues(lhs, rhs) < 0;
}

bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) {
    return compareValues(lhs, rhs) == 0;
}

}  // namespace quorvel::engine
