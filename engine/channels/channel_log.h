#pragma once

#include <string>

namespace quorvel::engine {

// One "[Channels] ..." line on standard output.
void logChannelLine(const std::string& text);

}  // namespace quorvel::engine
