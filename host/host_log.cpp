/*
 * Text forms of handles and booleans for the host's log lines.
 */
#include "host/host_log.h"

#include <sstream>

namespace quorvel::host {

std::string hexHandle(std::int64_t handle) {
    std::ostringstream text;
    // The unsigned cast makes a negative handle print as its 64-bit two's complement, so -1 gives
    // 0xffffffffffffffff instead of a minus sign.
    text << "0x" << std::hex << static_cast<std::uint64_t>(handle);
    return text.str();
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace quorvel::host
