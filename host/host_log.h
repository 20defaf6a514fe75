#pragma once

#include <cstdint>
#include <string>

namespace quorvel::host {

// The host's log lines: plain lines, success on standard output, failures on
// standard error.
void logLine(const std::string& line);
void logError(const std::string& line);

// "0x" and the handle in lower-case hexadecimal.
std::string hexHandle(std::int64_t handle);
std::string boolText(bool value);

}  // namespace quorvel::host
