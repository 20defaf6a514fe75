/*
 * Writes one tagged line to standard output and flushes it through std::endl.
 */
#include "engine/channels/channel_log.h"

#include <iostream>

namespace quorvel::engine {

void logChannelLine(const std::string& text) {
    std::cout << "[Channels] " << text << std::endl;
}

}  // namespace quorvel::engine
