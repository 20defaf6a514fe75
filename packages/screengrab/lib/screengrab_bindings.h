#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/dynamic_library.h"
#include "screengrab.h"

namespace quorvel {

// The exports of one opened screengrab library, all resolved by name when it is
// opened and only read afterwards, so one instance may serve several threads. An
// export the library lacks raises UnsupportedError when it is called.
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
    template <typename Function>
    Function* _resolved(Function* slot, const char* name) const;

    std::shared_ptr<DynamicLibrary> _library;
    decltype(::capture_init)* const _init;
    decltype(::capture_dispose)* const _dispose;
    decltype(::capture_get_error)* const _getError;
    decltype(::capture_enum_windows)* const _enumWindows;
    decltype(::capture_get_window_info)* const _getWindowInfo;
    decltype(::capture_window)* const _captureWindow;
    decltype(::capture_frame_ex)* const _frameEx;
    decltype(::capture_start_recording)* const _startRecording;
    decltype(::capture_start_recording_window)* const _startRecordingWindow;
    decltype(::capture_stop_recording)* const _stopRecording;
    decltype(::capture_recording_state)* const _recordingState;
};

}  // namespace quorvel
