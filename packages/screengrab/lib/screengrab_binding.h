#pragma once

#include <QCoroTask>
#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/scope_exit.h"
#include "capture_exception.h"
#include "capture_result.h"
#include "window_info_data.h"

namespace quorvel {

class ScreengrabBindings;

// The state of the recording, as the library reports it.
enum class RecordingState { none, running, endedByItself };

// The application's binding of the screengrab library: one wrapper per capture or
// recording operation. The library is opened on the first use of any call, once
// even when several threads come first together, and kept for the process with
// every export resolved. Every call that uses the library, except captureAsync,
// isFfmpegAvailable and getError, needs init first and raises CaptureException
// "Capture not initialized. Call init() first." without it.
// Threads: a wrapper belongs to the thread that made it, and any thread may make
// its own (the overlays read the window list on the thread pool); the library
// takes calls from several threads at once. getError gives the error of the
// calling thread. captureAsync runs its capture on a worker of its own.
class Screengrab {
  public:
    Screengrab() = default;
    Screengrab(const Screengrab&) = delete;
    Screengrab& operator=(const Screengrab&) = delete;

    bool isInitialized() const { return _isInitialized; }

    // capture_init once per instance; a nonzero status raises CaptureException
    // "Failed to initialize capture: <text>" with that status as its code.
    void init();
    // Only when initialised: capture_dispose. The instance can be initialised again.
    void dispose();
    // The library's last error text; "" when it has none.
    std::string getError();

    std::vector<WindowInfoData> enumWindows();
    std::optional<WindowInfoData> getWindowInfo(std::int64_t hwnd);
    CaptureResult captureWindow(std::int64_t hwnd);
    // The virtual screen without the listed windows.
    CaptureResult capture(const std::vector<std::int64_t>& excludedHwnds);
    QImage captureAsImage(const std::vector<std::int64_t>& excludedHwnds);
    // The same capture on a worker thread that loads the library itself; the
    // caller's initialisation is not used. A worker's error text arrives as
    // CaptureException without a code; a library that cannot be loaded raises
    // UnsupportedError.
    static QCoro::Task<CaptureResult> captureAsync(std::vector<std::int64_t> excludedHwnds);

    static QCoro::Task<bool> isFfmpegAvailable();
    // Both test for FFmpeg first (blocking) and raise CaptureException with the
    // installation hint without it; true only when the library answers 1. The
    // output path is UTF-8.
    bool startRecording(const std::vector<std::int64_t>& excludedHwnds, int x, int y, int width,
                        int height, const std::string& outputPath);
    bool startRecordingWindow(const std::string& outputPath, std::int64_t hwnd);
    // 1 from the library: the recording stopped and its file is complete. After the
    // recorder ended by itself: true when what was recorded was kept complete, else
    // false and no file is left. getError says why it failed, or after true why
    // the recording had ended by itself ("" when it ran until the stop).
    bool stopRecording();
    // Cheap: polled while a recording runs. After endedByItself, getError on this
    // thread says why, and stopRecording finishes the recording.
    RecordingState recordingState();

  private:
    // The UI thread's library, opened on first use; raises UnsupportedError.
    static ScreengrabBindings& _bindings();
    ScreengrabBindings& _initializedBindings() const;

    bool _isInitialized = false;
};

// Runs `use` with a wrapper of its own, initialised, and disposes the wrapper
// afterwards, also when `use` raises. Gives what `use` gives.
template <typename Use>
auto withScreengrab(Use use) -> decltype(use(std::declval<Screengrab&>())) {
    Screengrab grab;
    grab.init();
    const ScopeExit disposeOnEveryWayOut([&grab] { grab.dispose(); });
    return use(grab);
}

}  // namespace quorvel
