#pragma once

#include <memory>
#include <string>

namespace quorvel::testing {

enum class MouseButton { left, right, middle };

// Sends system-wide mouse input the way the platform's test rig allows.
class MouseInputDriver {
  public:
    virtual ~MouseInputDriver() = default;

    // Why input cannot be sent here; empty when it can.
    virtual std::string unavailableReason() const = 0;
    virtual void moveTo(int x, int y) = 0;
    virtual void press(MouseButton button) = 0;
    virtual void release(MouseButton button) = 0;
    virtual void scrollWheel() = 0;
    // Returns once the input sent so far has reached the hook, or (X11) has been
    // recorded by the server, so that it is queued when tracking stops.
    virtual void flush() = 0;
    // Patterns of the "[Native]" lines the platform's hook prints while it is installed.
    virtual std::string hookInstallLinesPattern() const = 0;
};

// Each platform's test program supplies its driver.
std::unique_ptr<MouseInputDriver> makeMouseInputDriver();

}  // namespace quorvel::testing
