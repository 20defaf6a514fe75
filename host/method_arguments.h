#pragma once

#include <cstdint>
#include <string>

#include "engine/channels/encodable_value.h"

namespace quorvel::host {

// Readers of the window manager's call arguments. Integers arrive with either
// width (the application sends 32 bits when the value fits), so every reader
// accepts both; a value of another type gives the default.

// "hwnd" as a 64-bit handle (a 32-bit value sign-extended); 0 when absent.
std::int64_t getHwndArg(const engine::EncodableValue& arguments);
// A 64-bit value is cut to its low 32 bits.
std::int32_t getIntArg(const engine::EncodableValue& arguments, const std::string& key,
                       std::int32_t defaultValue);
bool getBoolArg(const engine::EncodableValue& arguments, const std::string& key, bool defaultValue);
std::string getStringArg(const engine::EncodableValue& arguments, const std::string& key,
                         const std::string& defaultValue);

}  // namespace quorvel::host
