#pragma once

#include <optional>
#include <string>

#include "base/errors.h"

namespace quorvel {

// A failure of the capture library or of the binding's use of it. `code` is the
// failing status of capture_init and absent for every other failure.
class CaptureException : public DescribedError {
  public:
    explicit CaptureException(const std::string& message, std::optional<int> code = std::nullopt)
        : DescribedError(message), _code(code) {}

    std::string message() const { return what(); }
    std::optional<int> code() const { return _code; }

    std::string textForm() const override {
        std::string text = "CaptureException: " + message();
        if (_code) text += " (code: " + std::to_string(*_code) + ")";
        return text;
    }

  private:
    std::optional<int> _code;
};

}  // namespace quorvel
