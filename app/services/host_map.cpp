/*
 * Turns channel values into text for logs and error messages, and reads the host's maps by key
 * with type checks. HostMap copies a map once with its keys turned into text. Every read goes
 * through _present, which treats null as absent, and the required reads go through _required,
 * which raises for it. A value of the wrong type raises a TypeError built by wrongType, which
 * names the value's type through describeType.
 */
#include "services/host_map.h"

#include <cstdio>
#include <type_traits>
#include <variant>

#include "base/number_text.h"

namespace quorvel {

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Puts ", " between the described items; an empty range gives an empty string.
template <typename Items, typename Describe>
std::string joined(const Items& items, Describe describe) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ", ";
        text += describe(item);
    }
    return text;
}

std::string describeNumber(std::int64_t value) {
    return std::to_string(value);
}

std::string describeNumber(double value) {
    return formatDouble(value);
}

// Example: key "x", expected "a number" and a text value give: Key "x" must be a number, got
// String.
TypeError wrongType(const std::string& key, const char* expected, const EncodableValue& value) {
    return TypeError("Key \"" + key + "\" must be " + expected + ", got " + describeType(value));
}

}  // namespace

// Works on the variant alternative held: both integer widths print as 64-bit integers, strings
// print without quotes, and lists and maps recurse into their elements.
std::string describeValue(const EncodableValue& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::monostate>) {
                return "null";
            } else if constexpr (std::is_same_v<Held, bool>) {
                return held ? "true" : "false";
            } else if constexpr (std::is_same_v<Held, std::int32_t> ||
                                 std::is_same_v<Held, std::int64_t>) {
                return describeNumber(static_cast<std::int64_t>(held));
            } else if constexpr (std::is_same_v<Held, double>) {
                return describeNumber(held);
            } else if constexpr (std::is_same_v<Held, std::string>) {
                return held;
            } else if constexpr (std::is_same_v<Held, EncodableList>) {
                return "[" + joined(held, [](const auto& item) { return describeValue(item); }) +
                       "]";
            } else if constexpr (std::is_same_v<Held, EncodableMap>) {
                return "{" +
                       joined(held,
                              [](const auto& entry) {
                                  return describeValue(entry.first) + ": " +
                                         describeValue(entry.second);
                              }) +
                       "}";
            } else {
                // Typed lists of numbers.
                return "[" +
                       joined(held,
                              [](auto item) {
                                  // Float64List items take the double form; every other typed
                                  // list, bytes included, prints its items as integers, not
                                  // characters.
                                  if constexpr (std::is_same_v<decltype(item), double>) {
                                      return describeNumber(item);
                                  } else {
                                      return describeNumber(static_cast<std::int64_t>(item));
                                  }
                              }) +
                       "]";
            }
        },
        static_cast<const engine::EncodableVariant&>(value));
}

std::string describeType(const EncodableValue& value) {
    // The table must follow the order of the variant's alternatives because it is indexed by
    // index(); both integer alternatives are named "int", and a new alternative needs an entry
    // here.
    static const char* const names[] = {"Null",      "bool",        "int",       "int",
                                        "double",    "String",      "Uint8List", "Int32List",
                                        "Int64List", "Float64List", "List",      "Map"};
    return names[value.index()];
}

std::string handleText(std::int64_t handle) {
    // The sign stays in front of the digits, so a negative handle still reads back.
    const bool negative = handle < 0;
    // Negating in unsigned arithmetic keeps the minimum int64 from overflowing: -255 gives
    // magnitude 255 and "0x-ff".
    const auto magnitude =
        negative ? 0 - static_cast<std::uint64_t>(handle) : static_cast<std::uint64_t>(handle);
    // Sixteen hex digits cover any 64-bit magnitude, plus one byte for the terminating NUL.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(magnitude));
    return std::string(negative ? "0x-" : "0x") + digits;
}

HostMap::HostMap(const EncodableMap& map) {
    for (const auto& [key, value] : map) {
        const auto* text = std::get_if<std::string>(&key);
        // A non-text key is stored under its describeValue text, so the integer key 7 is read as
        // "7"; when two keys end up with the same text, the one met later in the map's order wins.
        _values.insert_or_assign(text ? *text : describeValue(key), value);
    }
}

const EncodableValue* HostMap::_present(const std::string& key) const {
    const auto found = _values.find(key);
    // A key present with a null value counts as absent, for the optional reads as much as the
    // required ones.
    if (found == _values.end() || found->second.isNull()) return nullptr;
    return &found->second;
}

const EncodableValue& HostMap::_required(const std::string& key) const {
    const auto* value = _present(key);
    if (!value) throw TypeError("Missing required key \"" + key + "\"");
    return *value;
}

std::int64_t HostMap::requiredInt(const std::string& key) const {
    const auto& value = _required(key);
    if (!value.isInteger()) throw wrongType(key, "an integer", value);
    return value.longValue();
}

double HostMap::requiredNumber(const std::string& key) const {
    const auto& value = _required(key);
    // An integer value is widened, so 96 reads as 96.0.
    if (value.isInteger()) return static_cast<double>(value.longValue());
    if (const auto* number = std::get_if<double>(&value)) return *number;
    throw wrongType(key, "a number", value);
}

std::string HostMap::requiredString(const std::string& key) const {
    const auto& value = _required(key);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    throw wrongType(key, "a text", value);
}

bool HostMap::optionalBool(const std::string& key, bool fallback) const {
    const auto* value = _present(key);
    if (!value) return fallback;
    if (const auto* flag = std::get_if<bool>(value)) return *flag;
    // A present value of another type raises instead of falling back.
    throw wrongType(key, "a bool", *value);
}

std::optional<std::int64_t> HostMap::optionalInt(const std::string& key) const {
    const auto* value = _present(key);
    if (!value) return std::nullopt;
    if (!value->isInteger()) throw wrongType(key, "an integer", *value);
    return value->longValue();
}

std::optional<std::string> HostMap::optionalString(const std::string& key) const {
    const auto* value = _present(key);
    if (!value) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(value)) return *text;
    throw wrongType(key, "a text", *value);
}

std::optional<HostMap> HostMap::optionalMap(const std::string& key) const {
    const auto* value = _present(key);
    if (!value) return std::nullopt;
    // The nested map goes through the constructor again, so its keys are turned into text as well.
    if (const auto* map = std::get_if<EncodableMap>(value)) return HostMap(*map);
    throw wrongType(key, "a map", *value);
}

}  // namespace quorvel
