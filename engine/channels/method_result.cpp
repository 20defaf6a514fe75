/*
 * Enforces the one-answer rule of MethodResult: each public answer first claims the answer through
 * _claimAnswer, and only the first claim reaches the subclass hook; later ones are logged and
 * dropped. MethodResultFunctions forwards each hook to an optional callback.
 */
#include "engine/channels/method_result.h"

#include <utility>

#include "base/log.h"

namespace quorvel::engine {

namespace {

const LogTag log("[Channels]");

}  // namespace

void MethodResult::success(const EncodableValue& result) {
    if (_claimAnswer("success")) {
        onSuccess(result);
    }
}

void MethodResult::error(const std::string& code, const std::string& message,
                         const EncodableValue& details) {
    if (_claimAnswer("error")) {
        onError(MethodError{code, message, details});
    }
}

void MethodResult::notImplemented() {
    if (_claimAnswer("notImplemented")) {
        onNotImplemented();
    }
}

// The flag is set before the hook runs, so an answer given from inside the hook is ignored as
// well.
bool MethodResult::_claimAnswer(const char* kind) {
    if (_answered) {
        log.line(std::string("Ignored a second answer (") + kind + ") to a method call");
        return false;
    }
    _answered = true;
    return true;
}

MethodResultFunctions::MethodResultFunctions(SuccessHandler onSuccess, ErrorHandler onError,
                                             NotImplementedHandler onNotImplemented)
    : _onSuccess(std::move(onSuccess)),
      _onError(std::move(onError)),
      _onNotImplemented(std::move(onNotImplemented)) {}

// With an empty callback the call still counts as answered, since the base class claimed it first.
void MethodResultFunctions::onSuccess(const EncodableValue& result) {
    if (_onSuccess) {
        _onSuccess(result);
    }
}

void MethodResultFunctions::onError(const MethodError& error) {
    if (_onError) {
        _onError(error);
    }
}

void MethodResultFunctions::onNotImplemented() {
    if (_onNotImplemented) {
        _onNotImplemented();
    }
}

}  // namespace quorvel::engine
