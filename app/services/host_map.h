#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/errors.h"
#include "engine/channels/encodable_value.h"

namespace quorvel {

// A value of the host that does not have the shape the application expects.
class TypeError : public DescribedError {
  public:
    using DescribedError::DescribedError;
};

// The text form of a channel value for log lines: "null", "true", "96.0", "text",
// "[a, b]", "{key: value}".
std::string describeValue(const engine::EncodableValue& value);
// A short name of the value's type: "Null", "bool", "int", "double", "String", "List", "Map".
std::string describeType(const engine::EncodableValue& value);

// "0x" and a window or monitor handle in lower-case hexadecimal, no leading zeros.
std::string handleText(std::int64_t handle);

// Reads one map of the host by key name. Keys are taken by their text form, so a
// key sent as a number is found by its digits. Every read raises TypeError when the
// value is missing where it is required or has another type.
class HostMap {
  public:
    explicit HostMap(const engine::EncodableMap& map);

    std::int64_t requiredInt(const std::string& key) const;
    // An integer or a double, as a double.
    double requiredNumber(const std::string& key) const;
    std::string requiredString(const std::string& key) const;
    // The fallback when the key is absent or null.
    bool optionalBool(const std::string& key, bool fallback) const;
    std::optional<std::int64_t> optionalInt(const std::string& key) const;
    std::optional<std::string> optionalString(const std::string& key) const;
    // The nested map under the key; none when the key is absent or null.
    std::optional<HostMap> optionalMap(const std::string& key) const;

  private:
    // The value under the key, or nullptr when it is absent or null.
    const engine::EncodableValue* _present(const std::string& key) const;
    const engine::EncodableValue& _required(const std::string& key) const;

    std::map<std::string, engine::EncodableValue> _values;
};

}  // namespace quorvel
