/*
 * Screengrab wraps a library opened once per process under a mutex. A per-instance flag set by
 * init gates every synchronous call. Synchronous captures copy the library's frame through
 * takeFrame, while captureAsync hands the whole capture to the single capture thread and converts
 * its outcome back into a result or an exception. Recording calls first require FFmpeg, then pass
 * the output path and window handles to the library in zero-filled C-heap buffers that are freed
 * when the call returns.
 */
#include "screengrab_binding.h"

#include <QCoroFuture>
#include <QtConcurrent>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "calloc_allocator.h"
#include "capture_worker.h"
#include "ffmpeg_check.h"
#include "native_exclude_list.h"
#include "native_frame.h"
#include "screengrab_bindings.h"

namespace quorvel {
namespace {

// A UTF-8 text for the library: NUL-terminated in a zero-filled C-heap buffer of
// length + 1 bytes, freed when this goes.
class NativeText {
  public:
    // The buffer is one byte longer and already zero, so the copy leaves the terminating NUL in
    // place; an empty text gives a single NUL.
    explicit NativeText(const std::string& text) : _buffer(text.size() + 1) {
        std::memcpy(_buffer.get(), text.data(), text.size());
    }
    const char* get() const { return _buffer.get(); }

  private:
    CallocArray<char> _buffer;
};

}  // namespace

ScreengrabBindings& Screengrab::_bindings() {
    // Kept for the process once opened; a failed open is tried again next time.
    // Opened under the lock, so threads that come first together open it once.
    static std::mutex opening;
    static std::unique_ptr<ScreengrabBindings> bindings;
    const std::lock_guard lock(opening);
    if (!bindings) {
        bindings = std::make_unique<ScreengrabBindings>(ScreengrabBindings::openLibrary(
            "Could not load " + ScreengrabBindings::libraryFileName()));
    }
    return *bindings;
}

ScreengrabBindings& Screengrab::_initializedBindings() const {
    // Checked before the library is opened, so an uninitialised instance raises this even where
    // the library cannot be loaded.
    if (!_isInitialized) throw CaptureException("Capture not initialized. Call init() first.");
    return _bindings();
}

void Screengrab::init() {
    if (_isInitialized) return;
    ScreengrabBindings& bindings = _bindings();
    if (const int32_t status = bindings.capture_init(); status != 0) {
        throw CaptureException("Failed to initialize capture: " + bindings.errorTextOrUnknown(),
                               status);
    }
    // Set only after a zero status, so a failed init leaves the instance free to try again.
    _isInitialized = true;
}

void Screengrab::dispose() {
    if (!_isInitialized) return;
    _bindings().capture_dispose();
    _isInitialized = false;
}

std::string Screengrab::getError() {
    return _bindings().errorText();
}

std::vector<WindowInfoData> Screengrab::enumWindows() {
    ScreengrabBindings& bindings = _initializedBindings();
    const WindowList* list = bindings.capture_enum_windows();
    if (!list) {
        throw CaptureException("Window enumeration failed: " + bindings.errorTextOrUnknown());
    }
    std::vector<WindowInfoData> windows;
    // A null list raises with the error text. A list with null windows, or a count of 0 or below,
    // gives an empty vector.
    if (!list->windows) return windows;
    windows.reserve(static_cast<std::size_t>(std::max(list->count, 0)));
    for (int32_t i = 0; i < list->count; ++i) {
        windows.push_back(WindowInfoData::fromNative(list->windows[i]));
    }
    return windows;
}

std::optional<WindowInfoData> Screengrab::getWindowInfo(std::int64_t hwnd) {
    const WindowInfo* record = _initializedBindings().capture_get_window_info(hwnd);
    // A missing record is not an error: the caller gets nullopt.
    if (!record) return std::nullopt;
    return WindowInfoData::fromNative(*record);
}

CaptureResult Screengrab::captureWindow(std::int64_t hwnd) {
    ScreengrabBindings& bindings = _initializedBindings();
    return takeFrame(bindings, bindings.capture_window(hwnd), "Window capture failed",
                     "Window capture returned null data");
}

CaptureResult Screengrab::capture(const std::vector<std::int64_t>& excludedHwnds) {
    ScreengrabBindings& bindings = _initializedBindings();
    // Stays alive across capture_frame_ex and the copy that follows it.
    const NativeExcludeList excludeList(excludedHwnds);
    return takeFrame(bindings, bindings.capture_frame_ex(excludeList.get(), 0), "Capture failed",
                     "Capture returned null data");
}

QImage Screengrab::captureAsImage(const std::vector<std::int64_t>& excludedHwnds) {
    return capture(excludedHwnds).toImage();
}

QCoro::Task<CaptureResult> Screengrab::captureAsync(std::vector<std::int64_t> excludedHwnds) {
    // Named, not a temporary of the co_await expression: g++ 12 destroys such
    // temporaries twice.
    QFuture<CaptureWorkerOutcome> worker =
        QtConcurrent::run(&captureThread(), captureInWorker, std::move(excludedHwnds));
    CaptureWorkerOutcome outcome = co_await worker;
    // The load failure keeps its own type. Any other failure reaches the caller as a
    // CaptureException with the worker's text and no code.
    if (outcome.loadFailure) std::rethrow_exception(outcome.loadFailure);
    if (!outcome.result) throw CaptureException(outcome.error);
    co_return std::move(*outcome.result);
}

QCoro::Task<bool> Screengrab::isFfmpegAvailable() {
    return FfmpegCheck::isAvailable();
}

bool Screengrab::startRecording(const std::vector<std::int64_t>& excludedHwnds, int x, int y,
                                int width, int height, const std::string& outputPath) {
    ScreengrabBindings& bindings = _initializedBindings();
    // Checked before any buffer is allocated. It blocks until ffmpeg -version has exited, unless
    // the same file has already passed.
    FfmpegCheck::require();
    const NativeText path(outputPath);
    // Window handles of the recording call are 32 bits wide: the low half of each.
    CallocArray<int32_t> handles(excludedHwnds.size());
    for (std::size_t i = 0; i < excludedHwnds.size(); ++i) {
        // For example, the handle 0x100000002 becomes 2.
        handles[i] = static_cast<int32_t>(excludedHwnds[i] & 0xFFFFFFFF);
    }
    return bindings.capture_start_recording(x, y, width, height, path.get(), handles.get(),
                                            static_cast<int32_t>(excludedHwnds.size())) == 1;
}

bool Screengrab::startRecordingWindow(const std::string& outputPath, std::int64_t hwnd) {
    ScreengrabBindings& bindings = _initializedBindings();
    FfmpegCheck::require();
    const NativeText path(outputPath);
    return bindings.capture_start_recording_window(hwnd, path.get()) == 1;
}

bool Screengrab::stopRecording() {
    return _initializedBindings().capture_stop_recording() == 1;
}

RecordingState Screengrab::recordingState() {
    // Any value other than 1 or -1, 0 included, reads as no recording.
    switch (_initializedBindings().capture_recording_state()) {
        case 1:
            return RecordingState::running;
        case -1:
            return RecordingState::endedByItself;
        default:
            return RecordingState::none;
    }
}

}  // namespace quorvel
