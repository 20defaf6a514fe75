#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/method_call.h"
#include "engine/channels/method_result.h"

namespace quorvel::engine {

// A named channel of method calls with the standard codec, usable in both directions:
// this side may invoke methods of the other side and serve calls from it.
class MethodChannel {
  public:
    using MethodCallHandler =
        std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(BinaryMessenger& messenger, std::string name);
    // Removes the handler this channel set, so later calls answer not-implemented.
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const std::string& name() const { return _name; }

    // The answer reaches `result` later, as a posted task: success, error, or
    // notImplemented when the other side has no handler. A reply that cannot be decoded
    // arrives as the error "MALFORMED_REPLY". The result may outlive this channel.
    void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                      std::unique_ptr<MethodResult> result = nullptr);

    // An empty handler removes it. A call that cannot be decoded is answered with the
    // error "MALFORMED_CALL"; a result dropped without an answer answers not-implemented.
    void setMethodCallHandler(MethodCallHandler handler);

  private:
    BinaryMessenger& _messenger;
    std::string _name;
    bool _hasHandler = false;
};

}  // namespace quorvel::engine
