/*
 * Drives the fake screengrab library from tests. Each control opens the library by path beside the
 * executable, looks up an exported control function with dlsym, casts it to the matching signature
 * and calls it. Loading a library that is already loaded reuses the same copy, so controls reach
 * the state the binding sees.
 */
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "base/dynamic_library.h"
#include "screengrab.h"

namespace quorvel::testing {

// The controls of the fake screengrab library beside the test program, from the
// same loaded copy the binding uses.
class FakeScreengrab {
  public:
    // Values must match the fake's FrameKind, because they cross as plain int32.
    enum FrameKind { kNullFrame = 0, kNullData = 1, kPixels = 2 };

    // RTLD_NOW resolves every symbol at load time. On failure the handle is null, which loaded()
    // reports.
    FakeScreengrab()
        : _handle(dlopen((DynamicLibrary::executableDirectory() + "/libscreengrab.so").c_str(),
                         RTLD_NOW)) {}
    ~FakeScreengrab() {
        // dlclose drops only this object's reference to the library.
        if (_handle) dlclose(_handle);
    }
    FakeScreengrab(const FakeScreengrab&) = delete;
    FakeScreengrab& operator=(const FakeScreengrab&) = delete;

    bool loaded() const { return _handle != nullptr; }

    void reset() { symbol<void()>("fake_screengrab_reset")(); }
    void setInitResult(int32_t result) {
        symbol<void(int32_t)>("fake_screengrab_set_init_result")(result);
    }
    void setError(const char* text) {
        symbol<void(const char*)>("fake_screengrab_set_error")(text);
    }
    void setFrame(FrameKind kind, int32_t width, int32_t height, int32_t stride) {
        symbol<void(int32_t, int32_t, int32_t, int32_t)>("fake_screengrab_set_frame")(
            kind, width, height, stride);
    }
    // Every pixel 0xAARRGGBB.
    void fill(uint32_t pixel) { symbol<void(uint32_t)>("fake_screengrab_fill")(pixel); }
    void setWindows(const std::vector<WindowInfo>& windows, bool listFails = false) {
        symbol<void(const WindowInfo*, int32_t, int32_t)>("fake_screengrab_set_windows")(
            windows.data(), static_cast<int32_t>(windows.size()), listFails ? 1 : 0);
    }
    void setRecordingResult(int32_t result) {
        symbol<void(int32_t)>("fake_screengrab_set_recording_result")(result);
    }
    // What capture_recording_state answers: 1 running, 0 none, -1 ended by itself.
    void setRecordingState(int32_t recordingState) {
        symbol<void(int32_t)>("fake_screengrab_set_recording_state")(recordingState);
    }
    // The calls so far, one per line.
    std::string calls() {
        const auto read = symbol<int32_t(char*, int32_t)>("fake_screengrab_calls");
        // The first read, with no buffer, returns the log length. One more byte makes room for the
        // NUL that the fake always writes, and pop_back removes that byte again.
        std::string text(static_cast<std::size_t>(read(nullptr, 0)) + 1, '\0');
        read(text.data(), static_cast<int32_t>(text.size()));
        text.pop_back();
        return text;
    }
    std::size_t captureThread() {
        return symbol<std::size_t()>("fake_screengrab_capture_thread")();
    }

  private:
    template <typename Function>
    Function* symbol(const char* name) {
        // Returns whatever dlsym finds, cast to the given signature. A control call therefore
        // needs loaded() to be true and the signature to match the export.
        return reinterpret_cast<Function*>(dlsym(_handle, name));
    }
    void* _handle;
};

}  // namespace quorvel::testing
