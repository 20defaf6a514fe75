// The C exports: one process-wide recorder on the real system.
#include "framereel.h"

#include "recorder.h"
#include "windows_capture_system.h"

namespace {

// Never destroyed: a recording still running at process exit is not finished from
// inside the loader's lock.
framereel::Recorder& recorder() {
    static auto* const system = new framereel::WindowsCaptureSystem();
    static auto* const instance = new framereel::Recorder(*system);
    return *instance;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}

int32_t wgc_init(void) {
    return recorder().init() ? 1 : 0;
}

void wgc_dispose(void) {
    recorder().dispose();
}

const char* wgc_get_error(void) {
    return recorder().errorText();
}

int32_t wgc_is_supported(void) {
    return recorder().isSupported() ? 1 : 0;
}

int32_t wgc_is_recording(void) {
    return recorder().isRecording() ? 1 : 0;
}

int32_t wgc_start_recording_region(int32_t x, int32_t y, int32_t width, int32_t height,
                                   const char* path) {
    return recorder().startRegion(x, y, width, height, path) ? 1 : 0;
}

int32_t wgc_start_recording_window(int64_t window, const char* path) {
    return recorder().startWindow(window, path) ? 1 : 0;
}

int32_t wgc_stop_recording(void) {
    return recorder().stop() ? 1 : 0;
}

}  // extern "C"
