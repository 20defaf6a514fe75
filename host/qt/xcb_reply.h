#pragma once

#include <cstdlib>
#include <memory>

namespace quorvel::host {

// An xcb reply, freed as xcb asks.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XcbReply<Reply> ownedReply(Reply* reply) {
    return XcbReply<Reply>(reply, &std::free);
}

}  // namespace quorvel::host
