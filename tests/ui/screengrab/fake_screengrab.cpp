// A stand-in for the screengrab library with the same exports, plus controls for
// the tests: what each call returns, and a log of the calls with their arguments
// in the order they came.
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screengrab.h"

namespace {

// The numbers match the kind that fake_screengrab_set_frame receives and casts unchecked.
// kNullFrame makes captures return null, kNullData returns a frame whose data is null, and kPixels
// points data at the pixel buffer.
enum FrameKind { kNullFrame = 0, kNullData = 1, kPixels = 2 };

// All of the fake's state lives in one global, and every export locks stateMutex before touching
// it. The defaults make init succeed with 0, recording calls return 1 and captures return an empty
// pixel frame.
struct FakeState {
    int32_t initResult = 0;
    std::optional<std::string> error;
    FrameKind frameKind = kPixels;
    CaptureFrame frame{};
    std::vector<uint8_t> pixels;
    std::vector<WindowInfo> windows;
    bool windowListFails = false;
    // Rebuilt on each window enumeration to point into windows. The pointer handed out stays valid
    // only until windows is replaced or the state is reset.
    WindowList windowList{};
    int32_t recordingResult = 1;
    // What capture_recording_state answers (not logged: it is polled).
    int32_t recordingState = 0;
    // Every logged call in order of arrival. capture_get_error and capture_recording_state are not
    // logged.
    std::vector<std::string> calls;
    // Stays 0 until capture_frame_ex runs.
    std::size_t captureThread = 0;
};

std::mutex stateMutex;
FakeState state;

// The caller must already hold stateMutex. Locking again here would be undefined behaviour on a
// non-recursive std::mutex.
void log(const std::string& call) {
    state.calls.push_back(call);
}

template <typename T>
std::string listText(const T* values, int32_t count) {
    if (!values) return "null";
    std::ostringstream text;
    text << "[";
    for (int32_t i = 0; i < count; ++i) text << (i ? "," : "") << values[i];
    text << "]";
    return text.str();
}

CaptureFrame* currentFrame() {
    if (state.frameKind == kNullFrame) return nullptr;
    // data is set again on every capture, so it follows the pixel buffer after each reassignment.
    state.frame.data = state.frameKind == kNullData ? nullptr : state.pixels.data();
    return &state.frame;
}

}  // namespace

extern "C" {

SCREENGRAB_API int32_t capture_init(void) {
    const std::lock_guard lock(stateMutex);
    log("capture_init");
    return state.initResult;
}

SCREENGRAB_API void capture_dispose(void) {
    const std::lock_guard lock(stateMutex);
    log("capture_dispose");
}

SCREENGRAB_API const char* capture_get_error(void) {
    const std::lock_guard lock(stateMutex);
    // The text pointer stays valid until the error is set again or the state is reset.
    return state.error ? state.error->c_str() : nullptr;
}

SCREENGRAB_API WindowList* capture_enum_windows(void) {
    const std::lock_guard lock(stateMutex);
    log("capture_enum_windows");
    // A set failure flag makes enumeration return null, whatever windows hold.
    if (state.windowListFails) return nullptr;
    state.windowList = {state.windows.data(), static_cast<int32_t>(state.windows.size())};
    return &state.windowList;
}

SCREENGRAB_API WindowInfo* capture_get_window_info(int64_t hwnd) {
    const std::lock_guard lock(stateMutex);
    log("capture_get_window_info(" + std::to_string(hwnd) + ")");
    for (WindowInfo& window : state.windows) {
        // Returns a pointer into the stored records, the first with a matching handle, or null
        // when none matches.
        if (window.hwnd == hwnd) return &window;
    }
    return nullptr;
}

SCREENGRAB_API CaptureFrame* capture_window(int64_t hwnd) {
    const std::lock_guard lock(stateMutex);
    log("capture_window(" + std::to_string(hwnd) + ")");
    return currentFrame();
}

SCREENGRAB_API CaptureFrame* capture_frame_ex(const ExcludeList* exclude, int32_t flags) {
    const std::lock_guard lock(stateMutex);
    // The hash is stored before the call is logged, so fake_screengrab_capture_thread names the
    // thread of the latest capture even when that capture fails.
    state.captureThread = std::hash<std::thread::id>()(std::this_thread::get_id());
    // A list with null handles logs as "null count 0", while a missing list logs as "no list", so
    // tests can tell the two apart.
    const std::string list = exclude ? listText(exclude->hwnds, exclude->count) + " count " +
                                           std::to_string(exclude->count)
                                     : "no list";
    log("capture_frame_ex(" + list + ", " + std::to_string(flags) + ")");
    return currentFrame();
}

SCREENGRAB_API int32_t capture_start_recording(int32_t x, int32_t y, int32_t width, int32_t height,
                                               const char* output_path, int32_t* exclude_hwnds,
                                               int32_t count) {
    const std::lock_guard lock(stateMutex);
    std::ostringstream call;
    call << "capture_start_recording(" << x << ", " << y << ", " << width << ", " << height << ", "
         << output_path << ", " << listText(exclude_hwnds, count) << ", " << count << ")";
    log(call.str());
    return state.recordingResult;
}

SCREENGRAB_API int32_t capture_start_recording_window(int64_t hwnd, const char* output_path) {
    const std::lock_guard lock(stateMutex);
    log("capture_start_recording_window(" + std::to_string(hwnd) + ", " + output_path + ")");
    return state.recordingResult;
}

SCREENGRAB_API int32_t capture_stop_recording(void) {
    const std::lock_guard lock(stateMutex);
    log("capture_stop_recording");
    // Stopping returns the answer of later state polls to 0 (none), whatever the recording result.
    state.recordingState = 0;
    return state.recordingResult;
}

SCREENGRAB_API int32_t capture_recording_state(void) {
    const std::lock_guard lock(stateMutex);
    return state.recordingState;
}

// --- Controls ---

SCREENGRAB_API void fake_screengrab_reset(void) {
    const std::lock_guard lock(stateMutex);
    // Replaces everything, including the call log, the windows and the frame.
    state = FakeState{};
}

SCREENGRAB_API void fake_screengrab_set_init_result(int32_t result) {
    const std::lock_guard lock(stateMutex);
    state.initResult = result;
}

// Null: the library has no error text.
SCREENGRAB_API void fake_screengrab_set_error(const char* text) {
    const std::lock_guard lock(stateMutex);
    state.error = text ? std::optional<std::string>(text) : std::nullopt;
}

// The frame of the next captures; pixel bytes count up from 0 (modulo 256) over
// stride × height bytes, or a few bytes when the fields make no sense.
SCREENGRAB_API void fake_screengrab_set_frame(int32_t kind, int32_t width, int32_t height,
                                              int32_t stride) {
    const std::lock_guard lock(stateMutex);
    // A frame kind outside 0..2 is cast unchecked.
    state.frameKind = static_cast<FrameKind>(kind);
    state.frame = {nullptr, width, height, stride};
    // The product is taken in 64 bits so large strides and heights do not overflow int32. Stride
    // 16 and height 2 give 32 bytes valued 0..31. Stride 8 and height -1 give -8, so the buffer
    // falls back to 4 bytes.
    const int64_t bytes = static_cast<int64_t>(stride) * height;
    state.pixels.assign(bytes > 0 ? static_cast<std::size_t>(bytes) : 4, 0);
    for (std::size_t i = 0; i < state.pixels.size(); ++i) {
        state.pixels[i] = static_cast<uint8_t>(i);
    }
}

// Every pixel of the frame the same 32-bit value (BGRA bytes in memory).
SCREENGRAB_API void fake_screengrab_fill(uint32_t pixel) {
    const std::lock_guard lock(stateMutex);
    // Only whole 4-byte groups are written. memcpy copies the value in host byte order, so any
    // trailing bytes stay as they were.
    for (std::size_t i = 0; i + 4 <= state.pixels.size(); i += 4) {
        std::memcpy(&state.pixels[i], &pixel, 4);
    }
}

SCREENGRAB_API void fake_screengrab_set_windows(const WindowInfo* windows, int32_t count,
                                                int32_t listFails) {
    const std::lock_guard lock(stateMutex);
    // Copies count records from the caller. A count of 0 leaves the list empty, and the pointer is
    // then not read.
    state.windows.assign(windows, windows + count);
    state.windowListFails = listFails != 0;
}

SCREENGRAB_API void fake_screengrab_set_recording_result(int32_t result) {
    const std::lock_guard lock(stateMutex);
    state.recordingResult = result;
}

SCREENGRAB_API void fake_screengrab_set_recording_state(int32_t recordingState) {
    const std::lock_guard lock(stateMutex);
    state.recordingState = recordingState;
}

// The calls so far, one per line, into `out` (NUL-terminated within `capacity`);
// returns the length of the whole log.
SCREENGRAB_API int32_t fake_screengrab_calls(char* out, int32_t capacity) {
    const std::lock_guard lock(stateMutex);
    std::string text;
    for (const std::string& call : state.calls) text += call + "\n";
    // A null out or a capacity of 0 copies nothing, so a first call can learn the size. Otherwise
    // the text is cut to capacity - 1 bytes and always NUL-terminated.
    if (out && capacity > 0) {
        const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
        std::memcpy(out, text.data(), length);
        out[length] = '\0';
    }
    // The full length, not the number of bytes copied, so a caller can tell when its buffer was
    // too short.
    return static_cast<int32_t>(text.size());
}

// A hash of the id of the thread that called capture_frame_ex last.
SCREENGRAB_API std::size_t fake_screengrab_capture_thread(void) {
    const std::lock_guard lock(stateMutex);
    return state.captureThread;
}

}  // extern "C"
