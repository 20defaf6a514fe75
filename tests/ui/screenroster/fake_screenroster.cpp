// A stand-in for the display-list library: the same exports, plus controls that let
// a test choose the start result and play display changes from a thread of its own.
#include <algorithm>
#include <cstring>
#include <thread>

#include "screenroster.h"

namespace {

int32_t g_initResult = 0;
int g_initCalls = 0;
int g_shutdownCalls = 0;
display_callback_t g_callback = nullptr;
display_info_t g_records[SCREENROSTER_MAX_DISPLAYS];

}  // namespace

extern "C" {

SCREENROSTER_API int32_t screenroster_init(void) {
    ++g_initCalls;
    return g_initResult;
}
SCREENROSTER_API void screenroster_set_callback(display_callback_t callback) {
    g_callback = callback;
}
SCREENROSTER_API void screenroster_shutdown(void) {
    ++g_shutdownCalls;
    g_callback = nullptr;
}

SCREENROSTER_API void fake_screenroster_set_init_result(int32_t result) {
    g_initResult = result;
}
SCREENROSTER_API int fake_screenroster_init_calls(void) {
    return g_initCalls;
}
SCREENROSTER_API int fake_screenroster_shutdown_calls(void) {
    return g_shutdownCalls;
}

// Calls back on another thread with the given records, then scribbles over the
// array as the real library may once the callback has returned.
SCREENROSTER_API void fake_screenroster_emit(const display_info_t* records, int32_t count) {
    std::thread worker([records, count] {
        if (!g_callback) return;
        if (count > 0) std::copy_n(records, count, g_records);
        g_callback(g_records, count);
        std::memset(g_records, 0xFF, sizeof(g_records));
    });
    worker.join();
}

}  // extern "C"
