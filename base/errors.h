#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace quorvel {

// The base of every failure the system raises: one with a text form as the user
// and the log see it, which names its kind before the message ("Bad state: ...").
// By default that is the message itself, for errors whose message already names
// their kind or that show no kind.
class DescribedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    virtual std::string textForm() const { return what(); }
};

// An operation this platform or build cannot do, such as a native library that
// cannot be loaded.
class UnsupportedError : public DescribedError {
  public:
    using DescribedError::DescribedError;
    std::string textForm() const override {
        return "Unsupported operation: " + std::string(what());
    }
};

// A call that the object's current state does not allow or that left it unchanged,
// such as a native library that refused to start.
class StateError : public DescribedError {
  public:
    using DescribedError::DescribedError;
    std::string textForm() const override { return "Bad state: " + std::string(what()); }
};

// The text form of any failure: a described error's own, else its message.
inline std::string errorText(const std::exception& error) {
    if (const auto* described = dynamic_cast<const DescribedError*>(&error))
        return described->textForm();
    return error.what();
}

}  // namespace quorvel
