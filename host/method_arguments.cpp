/*
 * Reads typed values out of a method call's argument map and falls back to a default when a key is
 * missing or holds another type.
 */
#include "host/method_arguments.h"

namespace quorvel::host {

namespace {

// std::get_if yields null when the stored alternative is not T, for example an integer under a
// bool key, so a wrong type reads as absent.
template <typename T>
const T* valueOf(const engine::EncodableValue& arguments, const std::string& key) {
    const engine::EncodableValue* value = arguments.find(key);
    return value ? std::get_if<T>(value) : nullptr;
}

}  // namespace

// A missing or non-integer hwnd reads as 0, the null handle.
std::int64_t getHwndArg(const engine::EncodableValue& arguments) {
    const engine::EncodableValue* value = arguments.find("hwnd");
    return value && value->isInteger() ? value->longValue() : 0;
}

std::int32_t getIntArg(const engine::EncodableValue& arguments, const std::string& key,
                       std::int32_t defaultValue) {
    // Integers are read through longValue, so values outside 32 bits wrap: 4294967295 becomes -1
    // and 2147483648 becomes -2147483648.
    const engine::EncodableValue* value = arguments.find(key);
    if (!value || !value->isInteger()) return defaultValue;
    // Two's complement truncation, as the host's native readers do.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->longValue()));
}

bool getBoolArg(const engine::EncodableValue& arguments, const std::string& key,
                bool defaultValue) {
    const bool* value = valueOf<bool>(arguments, key);
    return value ? *value : defaultValue;
}

// Only an exact string match counts. A number under the key returns the default rather than being
// converted.
std::string getStringArg(const engine::EncodableValue& arguments, const std::string& key,
                         const std::string& defaultValue) {
    const std::string* value = valueOf<std::string>(arguments, key);
    return value ? *value : defaultValue;
}

}  // namespace quorvel::host
