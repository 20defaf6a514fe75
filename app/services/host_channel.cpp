/*
 * Wraps a method channel so that calls to the host can be awaited as coroutines and calls from the
 * host are served by a plain function. invoke turns the reply's three callbacks into one awaited
 * value or exception.
 */
#include "services/host_channel.h"

#include <utility>

#include "services/completer.h"
#include "services/host_map.h"

namespace quorvel {

using engine::EncodableValue;

namespace {

// Example: code "busy", message "closed" and null details give "PlatformException(busy, closed,
// null)".
std::string platformExceptionText(const engine::MethodError& error) {
    return "PlatformException(" + error.code + ", " + error.message + ", " +
           describeValue(error.details) + ")";
}

}  // namespace

PlatformException::PlatformException(engine::MethodError error)
    : DescribedError(platformExceptionText(error)), _error(std::move(error)) {}

MissingHandlerException::MissingHandlerException(const std::string& method,
                                                 const std::string& channel)
    : DescribedError("No implementation found for method " + method + " on channel " + channel) {}

HostChannel::HostChannel(engine::BinaryMessenger& messenger, std::string name)
    : _channel(messenger, std::move(name)) {}

QCoro::Task<EncodableValue> HostChannel::invoke(std::string method, EncodableValue arguments) {
    Completer<EncodableValue> reply;
    // Each outcome of the host's reply ends the await: a value returns, an error reply raises
    // PlatformException, and a method without a handler raises MissingHandlerException.
    auto result = std::make_unique<engine::MethodResultFunctions>(
        [reply](const EncodableValue& value) mutable { reply.complete(value); },
        [reply](const engine::MethodError& error) mutable {
            reply.fail(std::make_exception_ptr(PlatformException(error)));
        },
        [reply, method, channel = _channel.name()]() mutable {
            reply.fail(std::make_exception_ptr(MissingHandlerException(method, channel)));
        });
    _channel.invokeMethod(method, arguments, std::move(result));
    co_return co_await reply;
}

void HostChannel::setCallHandler(CallHandler handler) {
    // An empty handler removes the channel's handler instead of installing one that could not be
    // called.
    if (!handler) {
        _channel.setMethodCallHandler({});
        return;
    }
    _channel.setMethodCallHandler(
        [handler = std::move(handler)](const engine::MethodCall& call,
                                       std::unique_ptr<engine::MethodResult> result) {
            result->success(handler(call));
        });
}

}  // namespace quorvel
