// framereel.dll through its exports on the real system, under Wine: the state and
// error texts before and after wgc_init, and the support question without init.
#include "framereel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

bool matches(const char* text, const char* pattern) {
    return std::regex_match(std::string(text), std::regex(pattern));
}

TEST(FramereelExportsTest, StatesAndErrorTextsBeforeAndAfterInit) {
    EXPECT_STREQ(wgc_get_error(), "No error");
    EXPECT_EQ(wgc_is_recording(), 0);

    // Asked before any init, twice (the second answer comes from the kept factory).
    const int32_t supported = wgc_is_supported();
    EXPECT_TRUE(supported == 0 || supported == 1);
    EXPECT_EQ(wgc_is_supported(), supported);
    EXPECT_STREQ(wgc_get_error(), "No error");

    EXPECT_EQ(wgc_start_recording_region(100, 100, 320, 240, "C:\\clip.mp4"), 0);
    EXPECT_STREQ(wgc_get_error(), "WGC not initialized");
    EXPECT_EQ(wgc_start_recording_window(reinterpret_cast<std::intptr_t>(GetDesktopWindow()),
                                         "C:\\clip.mp4"),
              0);
    EXPECT_STREQ(wgc_get_error(), "WGC not initialized");
    EXPECT_EQ(wgc_stop_recording(), 0);
    EXPECT_STREQ(wgc_get_error(), "Not recording");
    EXPECT_EQ(wgc_is_recording(), 0);

    if (wgc_init() == 1) {
        EXPECT_EQ(wgc_init(), 1);
        EXPECT_STREQ(wgc_get_error(), "Not recording");
        EXPECT_EQ(wgc_start_recording_window(0, "C:\\clip.mp4"), 0);
        EXPECT_STREQ(wgc_get_error(), "Invalid window handle");
    } else {
        // Wine has Direct3D 11 but no runtime device for it.
        std::printf("wgc_init failed here: %s\n", wgc_get_error());
        EXPECT_TRUE(matches(wgc_get_error(),
                            "Failed to create WinRT Direct3D device|"
                            "Failed to create D3D11 device \\(HRESULT: 0x[0-9A-F]{8}\\)"))
            << wgc_get_error();
        EXPECT_EQ(wgc_start_recording_region(100, 100, 320, 240, "C:\\clip.mp4"), 0);
        EXPECT_STREQ(wgc_get_error(), "WGC not initialized");
    }
    EXPECT_EQ(wgc_is_recording(), 0);

    wgc_dispose();
    EXPECT_EQ(wgc_is_recording(), 0);
    EXPECT_EQ(wgc_start_recording_region(100, 100, 320, 240, "C:\\clip.mp4"), 0);
    EXPECT_STREQ(wgc_get_error(), "WGC not initialized");
    EXPECT_EQ(wgc_stop_recording(), 0);
    EXPECT_STREQ(wgc_get_error(), "Not recording");
}

}  // namespace
