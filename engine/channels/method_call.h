#pragma once

#include <string>
#include <utility>
#include <variant>

#include "engine/channels/encodable_value.h"

namespace quorvel::engine {

// A call on a method channel: the method name and one argument value.
struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// The error answer of a method call or an error event of an event channel.
struct MethodError {
    std::string code;
    std::string message;
    EncodableValue details;

    friend bool operator==(const MethodError&, const MethodError&) = default;
};

// What a reply envelope carries: the success value or the error.
using EnvelopeContent = std::variant<EncodableValue, MethodError>;

}  // namespace quorvel::engine
