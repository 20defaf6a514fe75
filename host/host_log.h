#pragma once

#include <cstdint>
#include <string>

#include "base/log.h"

namespace quorvel::host {

// The host's lines go through the log of base/log.h, each file under its own
// LogTag ("[WindowManager]"); these are the text forms they share.

// "0x" and the handle in lower-case hexadecimal.
std::string hexHandle(std::int64_t handle);
std::string boolText(bool value);

}  // namespace quorvel::host
