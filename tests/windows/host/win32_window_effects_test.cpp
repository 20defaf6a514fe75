// Window effects by Windows build, with the system calls faked so that every
// build's path runs here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/win32/window_effects.h"
#include "host/win32/windows_version.h"

namespace quorvel::host::win32::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records each system call as a line; DWM attributes in `failing` fail.
class FakeEffectSystem final : public EffectSystem {
  public:
    // The build and the Windows 11 answer stay fixed for the fake's life; each test picks the pair
    // whose path it runs.
    FakeEffectSystem(std::int32_t build, bool windows11) : _build(build), _windows11(windows11) {}

    std::int32_t buildNumber() override { return _build; }
    bool isWindows11() override { return _windows11; }
    bool hasAccentCall() override { return accentCall; }
    // State and flags print in decimal and only the colour in hex, so accent state 4 with colour
    // 0x01000000 reads "accent 4 flags 2 color 0x1000000".
    bool setAccent(HWND, const AccentPolicy& accent) override {
        std::ostringstream line;
        line << "accent " << accent.accentState << " flags " << accent.accentFlags << " color 0x"
             << std::hex << accent.gradientColor;
        calls.push_back(line.str());
        return accentSucceeds;
    }
    HRESULT setDwmAttribute(HWND, DWORD attribute, DWORD value) override {
        std::ostringstream line;
        line << "dwm " << attribute << "=0x" << std::hex << value;
        calls.push_back(line.str());
        // Only the attribute equal to failingAttribute fails; no recorded attribute is 0, so by
        // default every call succeeds.
        return attribute == failingAttribute ? E_INVALIDARG : S_OK;
    }
    HRESULT extendFrame(HWND, const FrameMargins& margins) override {
        // Margins print in the order left, right, top, bottom.
        calls.push_back("frame " + std::to_string(margins.left) + " " +
                        std::to_string(margins.right) + " " + std::to_string(margins.top) + " " +
                        std::to_string(margins.bottom));
        return S_OK;
    }

    std::vector<std::string> calls;
    bool accentCall = true;
    bool accentSucceeds = true;
    DWORD failingAttribute = 0;

  private:
    std::int32_t _build;
    bool _windows11;
};

// Each test gets a real, never-shown popup window, since apply answers false for a null handle.
class WindowEffectsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = CreateWindowExW(0, L"STATIC", L"effects", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    void TearDown() override { DestroyWindow(window); }

    HWND window = nullptr;
};

TEST_F(WindowEffectsTest, AutoOnARecentWindows11BuildAppliesTheMicaBackdrop) {
    FakeEffectSystem system(22631, true);
    WindowEffects effects(system);
    ::testing::internal::CaptureStdout();
    // Every apply starts with the accent reset to state 0; the auto choice is logged and later
    // recorded as Mica, not as Auto.
    EXPECT_TRUE(effects.apply(window, kEffectAuto, 0));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("[WindowManager] Auto-selected effect: Mica"));
    // ElementsAre checks the exact calls in their exact order.
    EXPECT_THAT(system.calls, ElementsAre("accent 0 flags 2 color 0x0", "frame -1 -1 -1 -1",
                                          "dwm 20=0x1", "dwm 35=0xfffffffe", "dwm 38=0x2"));
    EXPECT_EQ(effects.appliedEffect(window), kEffectMica);
}

TEST_F(WindowEffectsTest, MicaOnTheFirstWindows11BuildUsesTheEarlyAttribute) {
    FakeEffectSystem system(22000, true);
    WindowEffects effects(system);
    EXPECT_TRUE(effects.apply(window, kEffectMica, 0));
    // Build 22000 sets attribute 1029 where later builds set 35 and 38.
    EXPECT_THAT(system.calls, ElementsAre("accent 0 flags 2 color 0x0", "frame -1 -1 -1 -1",
                                          "dwm 20=0x1", "dwm 1029=0x1"));
    EXPECT_EQ(effects.appliedEffect(window), kEffectMica);
}

TEST_F(WindowEffectsTest, MicaOnWindows10FallsBackToAcrylicThroughTheAccent) {
    FakeEffectSystem system(19045, false);
    WindowEffects effects(system);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(effects.apply(window, kEffectMica, 0));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("Mica not available on this Windows version, using Acrylic"));
    EXPECT_THAT(system.calls, ElementsAre("accent 0 flags 2 color 0x0", "frame 0 0 1 0",
                                          "accent 4 flags 2 color 0x1000000"));
    // The recorded effect is the one asked for, Mica, even though the accent drew acrylic.
    EXPECT_EQ(effects.appliedEffect(window), kEffectMica);
}

// A backdrop left set would stay behind the transparent accent.
TEST_F(WindowEffectsTest, TransparentAfterAcrylicResetsTheBackdrop) {
    FakeEffectSystem system(22631, true);
    WindowEffects effects(system);
    ASSERT_TRUE(effects.apply(window, kEffectAcrylic, 0));
    // Cleared so only the second apply's calls are checked.
    system.calls.clear();
    EXPECT_TRUE(effects.apply(window, kEffectTransparent, 0x80102030));
    // The reset of attribute 38 falls between the accent reset and the frame, and the caller's
    // colour reaches the accent unchanged.
    EXPECT_THAT(system.calls, ElementsAre("accent 0 flags 2 color 0x0", "dwm 38=0x1",
                                          "frame 0 0 1 0", "accent 2 flags 2 color 0x80102030"));
    EXPECT_EQ(effects.appliedEffect(window), kEffectTransparent);
}

TEST_F(WindowEffectsTest, DisablingMicaResetsTheEarlyAttributeBeforeTheAccent) {
    FakeEffectSystem system(22000, true);
    WindowEffects effects(system);
    ASSERT_TRUE(effects.apply(window, kEffectMica, 0));
    system.calls.clear();
    EXPECT_TRUE(effects.apply(window, kEffectDisabled, 0));
    // Both attributes set by the Mica apply go back to 0, the frame is reset twice, and the accent
    // is reset last.
    EXPECT_THAT(system.calls,
                ElementsAre("accent 0 flags 2 color 0x0", "dwm 20=0x0", "dwm 1029=0x0",
                            "frame 0 0 1 0", "frame 0 0 1 0", "accent 0 flags 2 color 0x0"));
}

TEST_F(WindowEffectsTest, AFailedBackdropFallsBackToTheEarlyMicaAttribute) {
    FakeEffectSystem system(22631, true);
    // Attribute 38 is the backdrop call of the test's name; its failure must not make apply fail.
    system.failingAttribute = 38;
    WindowEffects effects(system);
    EXPECT_TRUE(effects.apply(window, kEffectTabbed, 0));
    EXPECT_EQ(system.calls.back(), "dwm 1029=0x1");
    // Tabbed is recorded even though only the fallback attribute succeeded.
    EXPECT_EQ(effects.appliedEffect(window), kEffectTabbed);
}

TEST_F(WindowEffectsTest, FailuresAnswerFalseAndRecordNothing) {
    FakeEffectSystem system(19045, false);
    WindowEffects effects(system);
    system.accentSucceeds = false;
    // First the accent call fails, then the call is absent, then the window is null; none of the
    // three records an effect.
    EXPECT_FALSE(effects.apply(window, kEffectAcrylic, 0));
    system.accentCall = false;
    EXPECT_FALSE(effects.apply(window, kEffectAcrylic, 0));
    EXPECT_FALSE(effects.apply(nullptr, kEffectAcrylic, 0));
    EXPECT_FALSE(effects.appliedEffect(window).has_value());
}

TEST(WindowsVersion, WithoutRtlGetVersionIsBuildZeroAndNotWindows11) {
    // With no RtlGetVersion to call, the version falls back to build 0 and not Windows 11.
    WindowsVersion version(nullptr);
    EXPECT_EQ(version.get().buildNumber, 0);
    EXPECT_FALSE(version.get().isWindows11);
}

}  // namespace
}  // namespace quorvel::host::win32::testing
