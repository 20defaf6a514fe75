#pragma once

#include <cstdint>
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
    // Sends the input written so far on its way, as a real device would and with
    // nothing more: no round trip that could make the server flush other output.
    virtual void flush() = 0;
    // Returns once the input sent so far has been handled; only for setting the
    // scene, never between input and the check of its events.
    virtual void settle() = 0;
    // The time stamp an event made now would carry (the platform's millisecond clock).
    virtual std::uint32_t eventClockNow() = 0;
    // Patterns of the "[Native]" lines the platform's hook prints while it is installed.
    virtual std::string hookInstallLinesPattern() const = 0;
};

// Each platform's test program supplies its driver.
std::unique_ptr<MouseInputDriver> makeMouseInputDriver();

}  // namespace quorvel::testing
