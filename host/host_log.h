#pragma once

#include <cstdint>
#include <string>

#include "base/log.h"

namespace quorvel::host {

// The host's lines carry their tag in the text ("[WindowManager] ...") and go
// through the log of base/log.h; these are the text forms they share.

// "0x" and the handle in lower-case hexadecimal.
std::string hexHandle(std::int64_t handle);
std::string boolText(bool value);

}  // namespace quorvel::host
