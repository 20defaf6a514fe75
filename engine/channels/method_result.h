#pragma once

#include <functional>
#include <string>

#include "engine/channels/encodable_value.h"
#include "engine/channels/method_call.h"

namespace quorvel::engine {

// The answer to one method call: exactly one of success, error or notImplemented.
// Later answers are ignored with a log line.
class MethodResult {
  public:
    virtual ~MethodResult() = default;

    void success(const EncodableValue& result = {});
    void error(const std::string& code, const std::string& message = {},
               const EncodableValue& details = {});
    void notImplemented();

    bool answered() const { return _answered; }

  protected:
    virtual void onSuccess(const EncodableValue& result) = 0;
    virtual void onError(const MethodError& error) = 0;
    virtual void onNotImplemented() = 0;

  private:
    bool _claimAnswer(const char* kind);

    bool _answered = false;
};

// A MethodResult that hands each answer to a callback; empty callbacks ignore it.
class MethodResultFunctions : public MethodResult {
  public:
    using SuccessHandler = std::function<void(const EncodableValue& result)>;
    using ErrorHandler = std::function<void(const MethodError& error)>;
    using NotImplementedHandler = std::function<void()>;

    MethodResultFunctions(SuccessHandler onSuccess, ErrorHandler onError,
                          NotImplementedHandler onNotImplemented);

  protected:
    void onSuccess(const EncodableValue& result) override;
    void onError(const MethodError& error) override;
    void onNotImplemented() override;

  private:
    SuccessHandler _onSuccess;
    ErrorHandler _onError;
    NotImplementedHandler _onNotImplemented;
};

}  // namespace quorvel::engine
