#pragma once

#include <string>
#include <vector>

namespace quorvel::host {

// The arguments after the program name, as UTF-8 strings. An argument that is not
// valid UTF-8 is handed on as an empty string; the others are unchanged.
std::vector<std::string> commandLineArgumentsUtf8(int argc, const char* const* argv);

}  // namespace quorvel::host
