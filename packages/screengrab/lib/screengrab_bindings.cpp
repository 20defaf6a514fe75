#include "screengrab_bindings.h"

#include <utility>

#include "base/errors.h"

namespace quorvel {
namespace {

const char kBuildCommand[] =
    "cmake --preset linux && cmake --build --preset linux --target screengrab";

}  // namespace

const std::string& ScreengrabBindings::libraryFileName() {
    static const std::string name = DynamicLibrary::platformFileName("screengrab");
    return name;
}

std::shared_ptr<DynamicLibrary> ScreengrabBindings::openLibrary(const std::string& failureLead) {
    // A bare file name: the loader's search (run paths, LD_LIBRARY_PATH, the
    // system's folders), never the working folder.
    std::shared_ptr<DynamicLibrary> library =
        DynamicLibrary::open(libraryFileName(), {libraryFileName()});
    if (!library) {
        throw UnsupportedError(failureLead +
                               ". Make sure to build it first with: " + kBuildCommand);
    }
    return library;
}

ScreengrabBindings::ScreengrabBindings(std::shared_ptr<DynamicLibrary> library)
    : _library(std::move(library)) {}

template <typename Function>
Function* ScreengrabBindings::_resolve(Function*& slot, const char* name) const {
    if (!slot) slot = _library->symbol<Function>(name);
    if (!slot) {
        throw UnsupportedError("Could not resolve " + std::string(name) + " in " +
                               _library->path());
    }
    return slot;
}

void ScreengrabBindings::requireExports(std::initializer_list<const char*> names) const {
    for (const char* name : names) {
        if (!_library->rawSymbol(name)) {
            throw UnsupportedError("Could not resolve " + std::string(name) + " in " +
                                   _library->path());
        }
    }
}

int32_t ScreengrabBindings::capture_init() {
    return _resolve(_init, "capture_init")();
}

void ScreengrabBindings::capture_dispose() {
    _resolve(_dispose, "capture_dispose")();
}

const char* ScreengrabBindings::capture_get_error() {
    return _resolve(_getError, "capture_get_error")();
}

WindowList* ScreengrabBindings::capture_enum_windows() {
    return _resolve(_enumWindows, "capture_enum_windows")();
}

WindowInfo* ScreengrabBindings::capture_get_window_info(int64_t hwnd) {
    return _resolve(_getWindowInfo, "capture_get_window_info")(hwnd);
}

CaptureFrame* ScreengrabBindings::capture_window(int64_t hwnd) {
    return _resolve(_captureWindow, "capture_window")(hwnd);
}

CaptureFrame* ScreengrabBindings::capture_frame_ex(const ExcludeList* exclude, int32_t flags) {
    return _resolve(_frameEx, "capture_frame_ex")(exclude, flags);
}

int32_t ScreengrabBindings::capture_start_recording(int32_t x, int32_t y, int32_t width,
                                                    int32_t height, const char* outputPath,
                                                    int32_t* excludeHwnds, int32_t count) {
    return _resolve(_startRecording, "capture_start_recording")(x, y, width, height, outputPath,
                                                                excludeHwnds, count);
}

int32_t ScreengrabBindings::capture_start_recording_window(int64_t hwnd, const char* outputPath) {
    return _resolve(_startRecordingWindow, "capture_start_recording_window")(hwnd, outputPath);
}

int32_t ScreengrabBindings::capture_stop_recording() {
    return _resolve(_stopRecording, "capture_stop_recording")();
}

std::string ScreengrabBindings::errorText() {
    const char* text = capture_get_error();
    return text ? std::string(text) : std::string();
}

std::string ScreengrabBindings::errorTextOrUnknown() {
    const char* text = capture_get_error();
    return text ? std::string(text) : std::string("Unknown error");
}

}  // namespace quorvel
