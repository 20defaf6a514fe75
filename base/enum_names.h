#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The printed names of an enum and of its values, in declaration order. An enum
// that is printed specialises it beside its declaration:
//   template <> struct EnumNames<Corner> {
//       static constexpr std::string_view type = "Corner";
//       static constexpr std::array<std::string_view, 2> values = {"left", "right"};
//   };
template <typename Enum>
struct EnumNames;

template <typename Enum>
concept NamedEnum = requires {
    EnumNames<Enum>::type;
    EnumNames<Enum>::values;
};

// The bare value name ("draw"), as the overlay's log lines print it; "unknown" for a
// value outside the table (one that came from outside, e.g. a native library).
template <NamedEnum Enum>
constexpr std::string_view name(Enum value) {
    const auto index = static_cast<std::size_t>(value);
    const auto& values = EnumNames<Enum>::values;
    return index < values.size() ? values[index] : std::string_view("unknown");
}

// The value whose bare name is `text`, as another part of the system sends it;
// none for a name outside the table.
template <NamedEnum Enum>
constexpr std::optional<Enum> fromName(std::string_view text) {
    const auto& values = EnumNames<Enum>::values;
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (values[index] == text) return static_cast<Enum>(index);
    }
    return std::nullopt;
}

// The enum's name, a point and the value's name ("Tools.draw").
template <NamedEnum Enum>
std::string toString(Enum value) {
    std::string text(EnumNames<Enum>::type);
    text += '.';
    text += name(value);
    return text;
}

}  // namespace quorvel
