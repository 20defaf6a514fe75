#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/dynamic_library.h"
#include "screengrab.h"

namespace quorvel {

// The exports of one opened screengrab library, all looked up by name when it is
// opened and only read afterwards, so one instance may serve several threads. An
// export the library lacks raises the loader's UnsupportedError ("Could not resolve
// <name> in <path>") when it is called.
class ScreengrabBindings {
  public:
    static const std::string& libraryFileName();
    // Opens the library from the executable's own folder (absolute path), then by
    // the system's library search, which never looks in the working folder.
    // Raises UnsupportedError "<lead>. Make sure to build it first with: <command>".
    static std::shared_ptr<DynamicLibrary> openLibrary(const std::string& failureLead);

    explicit ScreengrabBindings(std::shared_ptr<DynamicLibrary> library);

    // Raises UnsupportedError for the first of these exports the library lacks.
    void requireExports(std::initializer_list<const char*> names) const;

    int32_t capture_init();
    void capture_dispose();
    const char* capture_get_error();
    WindowList* capture_enum_windows();
    WindowInfo* capture_get_window_info(int64_t hwnd);
    CaptureFrame* capture_window(int64_t hwnd);
    CaptureFrame* capture_frame_ex(const ExcludeList* exclude, int32_t flags);
    int32_t capture_start_recording(int32_t x, int32_t y, int32_t width, int32_t height,
                                    const char* outputPath, int32_t* excludeHwnds, int32_t count);
    int32_t capture_start_recording_window(int64_t hwnd, const char* outputPath);
    int32_t capture_stop_recording();
    int32_t capture_recording_state();

    // The library's error text; "" when it has none.
    std::string errorText();
    // The library's error text; "Unknown error" when it has none.
    std::string errorTextOrUnknown();

  private:
    std::shared_ptr<DynamicLibrary> _library;
    decltype(::capture_init)* _init;
    decltype(::capture_dispose)* _dispose;
    decltype(::capture_get_error)* _getError;
    decltype(::capture_enum_windows)* _enumWindows;
    decltype(::capture_get_window_info)* _getWindowInfo;
    decltype(::capture_window)* _captureWindow;
    decltype(::capture_frame_ex)* _frameEx;
    decltype(::capture_start_recording)* _startRecording;
    decltype(::capture_start_recording_window)* _startRecordingWindow;
    decltype(::capture_stop_recording)* _stopRecording;
    decltype(::capture_recording_state)* _recordingState;
};

}  // namespace quorvel
