/*
 * Tests how the host prepares the process environment for an X11 session: switching Qt to the xcb
 * platform under Wayland, asking Qt to send images over the connection, and explaining why no X11
 * display is usable. The fixture saves and unsets four environment variables before each test and
 * puts the saved values back afterwards. Each test therefore starts with all four unset and uses
 * set and get to arrange and inspect them.
 */
#include "host/x11_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quorvel::host {
namespace {

// Each test sets the variables it needs; the process's own come back afterwards.
class X11SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // An unset variable is saved as nullopt rather than as an empty string, so TearDown
            // unsets it again instead of leaving it defined but empty.
            _saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        // Restores every saved variable; set turns a saved nullopt back into an unset variable.
        for (const auto& [name, value] : _saved) set(name, value);
    }

    // A nullopt value unsets the variable; any other value overwrites it, since the third argument
    // to setenv is nonzero.
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    static std::optional<std::string> get(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    // Only the variables listed here are saved and restored, so a variable a test sets but that is
    // missing from this list keeps its value into later tests.
    static constexpr const char* kVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                                 "QT_XCB_NO_MITSHM"};

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> _saved;
};

// An empty WAYLAND_DISPLAY counts as no Wayland. With Wayland and either no platform or one naming
// wayland (even "wayland;xcb"), the platform becomes "xcb" and a line mentioning XWayland is
// returned. A platform already chosen, such as "xcb" or "offscreen", is left alone and nothing is
// returned.
TEST_F(X11SessionTest, AWaylandSessionRunsThroughXWaylandUnlessAnotherPlatformWasChosen) {
    const struct {
        std::optional<std::string> wayland;
        std::optional<std::string> platform;
        std::optional<std::string> platformAfter;
        bool says;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false}, {"", std::nullopt, std::nullopt, false},
        {"wayland-0", std::nullopt, "xcb", true},          {"wayland-0", "wayland", "xcb", true},
        {"wayland-0", "wayland;xcb", "xcb", true},         {"wayland-0", "xcb", "xcb", false},
        {"wayland-0", "offscreen", "offscreen", false},
    };
    for (const auto& c : cases) {
        set("WAYLAND_DISPLAY", c.wayland);
        set("QT_QPA_PLATFORM", c.platform);
        const auto line = preferX11OnWayland();
        // Label for failure output, e.g. "wayland-0 -" when the platform is unset.
        const std::string label = c.wayland.value_or("(unset)") + " " + c.platform.value_or("-");
        EXPECT_EQ(get("QT_QPA_PLATFORM"), c.platformAfter) << label;
        EXPECT_EQ(line.has_value(), c.says) << label;
        if (line) {
            EXPECT_NE(line->find("XWayland"), std::string::npos);
        }
    }
}

// With the variable unset, the call sets it to "1". A value the user already set, here "yes", is
// kept.
TEST_F(X11SessionTest, ImagesGoOverTheConnectionUnlessTheUserSetTheVariable) {
    preferImagesOverTheConnection();
    EXPECT_EQ(get("QT_XCB_NO_MITSHM"), "1");
    set("QT_XCB_NO_MITSHM", "yes");
    preferImagesOverTheConnection();
    EXPECT_EQ(get("QT_XCB_NO_MITSHM"), "yes");
}

// With DISPLAY unset the message says so. Otherwise it quotes the DISPLAY value that failed to
// open, whatever its form, and an explicit xcb platform still needs a display.
TEST_F(X11SessionTest, AnX11DisplayThatCannotBeOpenedIsNamedInTheMessage) {
    const std::string advice = ". Set DISPLAY, or use scripts/run.sh to start virtual displays.";
    EXPECT_EQ(x11DisplayProblem(), "Quorvel needs an X11 display: DISPLAY is not set" + advice);

    set("DISPLAY", ":999");
    EXPECT_EQ(x11DisplayProblem(), "Quorvel needs an X11 display: cannot open ':999'" + advice);
    set("QT_QPA_PLATFORM", "xcb");
    EXPECT_TRUE(x11DisplayProblem().has_value());
    set("DISPLAY", "no such host:0");
    EXPECT_EQ(x11DisplayProblem(),
              "Quorvel needs an X11 display: cannot open 'no such host:0'" + advice);
}

// With a platform that draws without a display, such as offscreen, there is no problem even though
// DISPLAY is unset.
TEST_F(X11SessionTest, APlatformWithoutADisplayNeedsNone) {
    set("QT_QPA_PLATFORM", "offscreen");
    EXPECT_EQ(x11DisplayProblem(), std::nullopt);
}

}  // namespace
}  // namespace quorvel::host
