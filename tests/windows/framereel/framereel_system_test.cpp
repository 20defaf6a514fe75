// The real system's calls under Wine: where Wine has them (Direct3D 11, the sink
// writer's set-up) they run for real; where it lacks them (the capture runtime
// classes, the runtime Direct3D device, the MP4 sink) the recorder must fail with
// its error texts and leave nothing behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>
#include <thread>

#include "media_foundation_sink.h"
#include "recorder.h"
#include "windows_capture_system.h"

namespace framereel {
namespace {

bool matches(const char* text, const std::string& pattern) {
    return std::regex_match(std::string(text), std::regex(pattern));
}

const std::string kCode = " \\(HRESULT: 0x[0-9A-F]{8}\\)";

bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A clip in the temporary folder, with letters beyond ASCII in its name.
std::wstring clipPath() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"framereel \u00E9\u5F55 test.mp4";
    DeleteFileW(path.c_str());
    return path;
}

std::string utf8(const std::wstring& text) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), length, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(length) - 1);
    return result;
}

TEST(WindowsCaptureSystemTest, SupportIsAnsweredOnThreadsWithAndWithoutCom) {
    bool fresh = false;
    bool singleThreaded = false;
    HRESULT apartmentAfterwards = E_FAIL;
    // A thread that asks before it sets up its own apartment, as a UI thread may:
    // the question leaves it free to choose the single-threaded one afterwards.
    std::thread([&] {
        WindowsCaptureSystem system;
        Recorder recorder(system);
        fresh = recorder.isSupported();
        apartmentAfterwards = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(apartmentAfterwards)) CoUninitialize();
    }).join();
    EXPECT_EQ(apartmentAfterwards, S_OK);
    // A thread whose apartment is already of the other kind.
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        WindowsCaptureSystem system;
        Recorder recorder(system);
        singleThreaded = recorder.isSupported();
        CoUninitialize();
    }).join();
    EXPECT_EQ(fresh, singleThreaded);
}

TEST(WindowsCaptureSystemTest, InitEitherSucceedsOrSaysWhichDeviceIsMissing) {
    WindowsCaptureSystem system;
    Recorder recorder(system);
    if (recorder.init()) {
        EXPECT_STREQ(recorder.errorText(), "No error");
    } else {
        EXPECT_TRUE(matches(recorder.errorText(),
                            "Failed to create WinRT Direct3D device|"
                            "Failed to create D3D11 device" +
                                kCode))
            << recorder.errorText();
    }
    recorder.dispose();
}

// The real system with its devices taken as made, so the starts reach the capture
// runtime classes.
class DevicelessSystem final : public WindowsCaptureSystem {
  public:
    Outcome createDevices() override { return Outcome::success(); }
};

TEST(WindowsCaptureSystemTest, StartsFailCleanlyWithoutTheCaptureClasses) {
    DevicelessSystem system;
    Recorder recorder(system);
    if (recorder.isSupported()) GTEST_SKIP() << "this system has the capture classes";
    ASSERT_TRUE(recorder.init());
    const std::wstring path = clipPath();

    EXPECT_FALSE(recorder.startRegion(1800, 100, 400, 300, utf8(path).c_str()));
    EXPECT_TRUE(matches(recorder.errorText(), "Failed to create capture item for monitor" + kCode))
        << recorder.errorText();

    HWND window = CreateWindowExW(0, L"STATIC", L"framereel target", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                  240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(recorder.startWindow(reinterpret_cast<std::intptr_t>(window), utf8(path).c_str()));
    EXPECT_TRUE(matches(recorder.errorText(), "Failed to create capture item for window" + kCode))
        << recorder.errorText();
    DestroyWindow(window);

    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(fileExists(path));
    recorder.dispose();
}

// The real system with a capture item of its own, so a start reaches the real
// sink writer.
class ItemlessSystem final : public WindowsCaptureSystem {
  public:
    Outcome createDevices() override { return Outcome::success(); }
    Outcome createItemForMonitor(HMONITOR, std::unique_ptr<CaptureItem>& item) override {
        item = std::make_unique<SizedItem>();
        return Outcome::success();
    }

  private:
    struct SizedItem final : CaptureItem {
        FrameSize size() const override { return {1024, 768}; }
        std::optional<std::wstring> displayName() const override { return std::nullopt; }
    };
};

TEST(WindowsCaptureSystemTest, AStartTheSinkWriterRefusesLeavesNoFile) {
    ItemlessSystem system;
    Recorder recorder(system);
    ASSERT_TRUE(recorder.init());
    const std::wstring path = clipPath();
    if (recorder.startRegion(1800, 100, 400, 300, utf8(path).c_str())) {
        GTEST_SKIP() << "this system writes MP4 files";
    }
    EXPECT_TRUE(matches(recorder.errorText(),
                        "Failed to (start Media Foundation|create sink writer)" + kCode))
        << recorder.errorText();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(fileExists(path));
    recorder.dispose();
}

TEST(MediaFoundationSinkTest, WritesAClipOrFailsWithoutLeavingAFile) {
    const std::wstring path = clipPath();
    std::unique_ptr<VideoSink> sink;
    const Outcome made = MediaFoundationSink::create(path, {320, 240}, 30, sink);
    if (!made.ok()) {
        // Wine: no MP4 sink behind the writer.
        EXPECT_TRUE(made.hasCode);
        EXPECT_TRUE(matches(made.failed,
                            "Failed to start Media Foundation|Failed to create MF attributes|"
                            "Failed to set container type|Failed to create sink writer|"
                            "Failed to create output media type|Failed to add video stream|"
                            "Failed to create input media type|Failed to set input media type|"
                            "Failed to begin writing"))
            << made.failed;
        EXPECT_EQ(sink, nullptr);
        EXPECT_FALSE(fileExists(path));
        shutdownMediaFoundation();
        return;
    }
    for (int frame = 0; frame < 3; ++frame) {
        const Outcome written = sink->writeSample(
            320 * 240 * 4, frame * 333'333, 333'333,
            [&](std::uint8_t* buffer) { std::fill_n(buffer, 320 * 240 * 4, frame * 40); });
        EXPECT_TRUE(written.ok()) << written.failed;
    }
    EXPECT_EQ(sink->finalize(), S_OK);
    sink.reset();
    EXPECT_TRUE(fileExists(path));
    DeleteFileW(path.c_str());
    shutdownMediaFoundation();
}

}  // namespace
}  // namespace framereel
