#pragma once

#include <stdexcept>

namespace quorvel {

// An operation this platform or build cannot do, such as a native library that
// cannot be loaded.
class UnsupportedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A call that the object's current state does not allow or that left it unchanged,
// such as a native library that refused to start.
class StateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace quorvel
