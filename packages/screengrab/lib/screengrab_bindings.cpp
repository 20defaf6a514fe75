/*
 * Wraps the loaded screengrab library. openLibrary finds it by bare file name or raises
 * UnsupportedError with a build hint. The constructor looks up each export once into its own slot,
 * and each capture_* method resolves its slot and calls through with the same arguments. errorText
 * and errorTextOrUnknown both read the library's error text and differ only in what a null text
 * becomes.
 */
#include "screengrab_bindings.h"

#include <utility>

#include "base/errors.h"

namespace quorvel {
namespace {

const char kBuildCommand[] =
    "cmake --preset linux && cmake --build --preset linux --target screengrab";

}  // namespace

const std::string& ScreengrabBindings::libraryFileName() {
    // Computed on first use; the static's initialisation is synchronised, so concurrent first
    // callers all see the same name.
    static const std::string name = DynamicLibrary::platformFileName("screengrab");
    return name;
}

std::shared_ptr<DynamicLibrary> ScreengrabBindings::openLibrary(const std::string& failureLead) {
    // A bare file name: the loader's search (run paths, LD_LIBRARY_PATH, the
    // system's folders), never the working folder.
    std::shared_ptr<DynamicLibrary> library =
        DynamicLibrary::open(libraryFileName(), {libraryFileName()});
    // A null library raises UnsupportedError whose message is the caller's lead followed by the
    // build command to run.
    if (!library) {
        throw UnsupportedError(failureLead +
                               ". Make sure to build it first with: " + kBuildCommand);
    }
    return library;
}

ScreengrabBindings::ScreengrabBindings(std::shared_ptr<DynamicLibrary> library)
    : _library(std::move(library)),
      // Every export looked up here, once: resolve only reads a slot filled here and
      // raises the loader's error for an empty one, so the bindings may be used from
      // several threads at once.
      _init(_library->symbol<decltype(::capture_init)>("capture_init")),
      _dispose(_library->symbol<decltype(::capture_dispose)>("capture_dispose")),
      _getError(_library->symbol<decltype(::capture_get_error)>("capture_get_error")),
      _enumWindows(_library->symbol<decltype(::capture_enum_windows)>("capture_enum_windows")),
      _getWindowInfo(
          _library->symbol<decltype(::capture_get_window_info)>("capture_get_window_info")),
      _captureWindow(_library->symbol<decltype(::capture_window)>("capture_window")),
      _frameEx(_library->symbol<decltype(::capture_frame_ex)>("capture_frame_ex")),
      _startRecording(
          _library->symbol<decltype(::capture_start_recording)>("capture_start_recording")),
      _startRecordingWindow(_library->symbol<decltype(::capture_start_recording_window)>(
          "capture_start_recording_window")),
      _stopRecording(
          _library->symbol<decltype(::capture_stop_recording)>("capture_stop_recording")),
      _recordingState(
          _library->symbol<decltype(::capture_recording_state)>("capture_recording_state")) {}

void ScreengrabBindings::requireExports(std::initializer_list<const char*> names) const {
    // Looked up in the order given. The worker calls this inside its load step, so whatever
    // requiredRawSymbol raises for a missing export becomes the load failure rather than happening
    // in the middle of a capture.
    for (const char* name : names) _library->requiredRawSymbol(name);
}

int32_t ScreengrabBindings::capture_init() {
    // Because the constructor only fills slots, a missing export fails the one wrapper that needs
    // it and not the construction.
    return _library->resolve(_init, "capture_init")();
}

void ScreengrabBindings::capture_dispose() {
    _library->resolve(_dispose, "capture_dispose")();
}

const char* ScreengrabBindings::capture_get_error() {
    return _library->resolve(_getError, "capture_get_error")();
}

WindowList* ScreengrabBindings::capture_enum_windows() {
    return _library->resolve(_enumWindows, "capture_enum_windows")();
}

WindowInfo* ScreengrabBindings::capture_get_window_info(int64_t hwnd) {
    return _library->resolve(_getWindowInfo, "capture_get_window_info")(hwnd);
}

CaptureFrame* ScreengrabBindings::capture_window(int64_t hwnd) {
    return _library->resolve(_captureWindow, "capture_window")(hwnd);
}

CaptureFrame* ScreengrabBindings::capture_frame_ex(const ExcludeList* exclude, int32_t flags) {
    return _library->resolve(_frameEx, "capture_frame_ex")(exclude, flags);
}

int32_t ScreengrabBindings::capture_start_recording(int32_t x, int32_t y, int32_t width,
                                                    int32_t height, const char* outputPath,
                                                    int32_t* excludeHwnds, int32_t count) {
    return _library->resolve(_startRecording, "capture_start_recording")(
        x, y, width, height, outputPath, excludeHwnds, count);
}

int32_t ScreengrabBindings::capture_start_recording_window(int64_t hwnd, const char* outputPath) {
    return _library->resolve(_startRecordingWindow, "capture_start_recording_window")(hwnd,
                                                                                      outputPath);
}

int32_t ScreengrabBindings::capture_stop_recording() {
    return _library->resolve(_stopRecording, "capture_stop_recording")();
}

int32_t ScreengrabBindings::capture_recording_state() {
    return _library->resolve(_recordingState, "capture_recording_state")();
}

std::string ScreengrabBindings::errorText() {
    const char* text = capture_get_error();
    // A null text becomes "", which is what getError and the worker's init failure report.
    return text ? std::string(text) : std::string();
}

std::string ScreengrabBindings::errorTextOrUnknown() {
    const char* text = capture_get_error();
    // A null text becomes "Unknown error", so a raised message such as "Capture failed: …" never
    // ends with an empty text.
    return text ? std::string(text) : std::string("Unknown error");
}

}  // namespace quorvel
