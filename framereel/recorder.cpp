/*
 * Drives a recording through the CaptureSystem: init creates the devices, a start picks a capture
 * item, builds the sink and the FrameWriter, then opens and starts a session whose frames come
 * back through frameArrived on another thread. stop tears down in reverse and finishes the file.
 * _stopRequested gates frame acceptance and ends the wait thread, _recording guards start and
 * stop, and _frameMutex keeps a frame write from overlapping finalize or discard. Failures end as
 * text in _error.
 */
#include "recorder.h"

#include <chrono>
#include <cstdio>

#include "wgc_log.h"

namespace framereel {

// Clearing the lowest bit rounds down to even, e.g. 1921x1081 becomes 1920x1080 and 1x1 becomes
// 0x0.
FrameSize evenSize(FrameSize size) {
    return {size.width & ~1u, size.height & ~1u};
}

std::wstring utf8ToWide(const char* text) {
    if (text == nullptr || *text == '\0') return {};
    // Passing -1 makes the count include the terminator, e.g. 6 for the 5-character name a.mp4;
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 return 0, which gives an empty result.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
    // Drops the terminator the second call wrote, leaving 5 characters in that example.
    wide.resize(static_cast<std::size_t>(length) - 1);
    return wide;
}

// A recording still running is finished so its file is complete.
Recorder::~Recorder() {
    if (_recording) stop();
}

bool Recorder::init() {
    wgcLog("wgc_init called");
    if (_initialized) {
        wgcLog("Already initialized");
        return true;
    }
    _system.initializeCom();
    if (const Outcome devices = _system.createDevices(); !devices.ok()) {
        report(devices);
        wgcLog("InitD3D11 failed");
        return false;
    }
    _initialized = true;
    wgcLog("Initialized successfully");
    return true;
}

void Recorder::dispose() {
    // Stops first, so the file is finished while the writer, devices and Media Foundation still
    // exist.
    if (_recording) stop();
    _system.releaseDevices();
    _system.shutdownMediaFoundation();
    _initialized = false;
}

bool Recorder::isSupported() {
    wgcLog("wgc_is_supported called");
    bool supported = false;
    if (const Outcome asked = _system.captureSupported(supported); !asked.ok()) {
        wgcLog("IsSupported threw hresult_error: 0x%08lX", codeBits(asked.code));
        return false;
    }
    wgcLog("IsSupported = %s", supported ? "true" : "false");
    return supported;
}

bool Recorder::readyToStart() {
    if (!_initialized) {
        _error.set("WGC not initialized");
        return false;
    }
    if (_recording) {
        _error.set("Already recording");
        return false;
    }
    return true;
}

bool Recorder::startRegion(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                           const char* path) {
    if (!readyToStart()) return false;

    // The region only picks the monitor; the whole monitor is recorded.
    HMONITOR monitor =
        _system.monitorNearest(std::int64_t{x} + width / 2, std::int64_t{y} + height / 2);
    if (monitor == nullptr) {
        _error.set("Failed to find monitor for region");
        return false;
    }
    std::unique_ptr<CaptureItem> item;
    if (const Outcome made = _system.createItemForMonitor(monitor, item); !made.ok()) {
        _error.setWithCode("Failed to create capture item for monitor", made.code);
        return false;
    }
    // The session's pool keeps the monitor's own size; only the encoder gets the even size.
    const FrameSize encodedSize = evenSize(item->size());
    return beginRecording(std::move(item), encodedSize, utf8ToWide(path));
}

bool Recorder::startWindow(std::int64_t window, const char* path) {
    // The 64-bit value is narrowed through intptr_t to the pointer-sized handle.
    HWND handle = reinterpret_cast<HWND>(static_cast<std::intptr_t>(window));
    wgcLog("wgc_start_recording_window called, hwnd=0x%llx, path=%s",
           static_cast<unsigned long long>(window), path != nullptr ? path : "null");
    if (!_initialized) wgcLog("Not initialized!");
    if (!readyToStart()) return false;

    const bool isWindow = handle != nullptr && _system.isWindow(handle);
    if (!isWindow) {
        wgcLog("Invalid window handle: 0x%llx, IsWindow=0",
               static_cast<unsigned long long>(window));
        _error.set("Invalid window handle");
        return false;
    }
    wgcLog("Window handle valid: 0x%llx", static_cast<unsigned long long>(window));
    const std::wstring widePath = utf8ToWide(path);
    if (widePath.empty()) {
        _error.set("Invalid output path");
        return false;
    }

    wgcLog("Creating capture item for window...");
    std::unique_ptr<CaptureItem> item;
    if (const Outcome made = _system.createItemForWindow(handle, item); !made.ok()) {
        _error.setWithCode("Failed to create capture item for window", made.code);
        wgcLog("CreateCaptureItemForWindow failed");
        return false;
    }
    wgcLog("Capture item created successfully");
    if (const auto name = item->displayName()) {
        wgcLog("Capture item display name: %ls", name->c_str());
    } else {
        wgcLog("Could not get display name");
    }

    const FrameSize size = item->size();
    wgcLog("Capture size: %ux%u", size.width, size.height);
    const FrameSize encodedSize = evenSize(size);
    // A window 1 pixel wide would become 0 wide after evenSize and is refused here.
    if (encodedSize.width == 0 || encodedSize.height == 0) {
        _error.set("Window has invalid size");
        return false;
    }
    if (!beginRecording(std::move(item), encodedSize, widePath)) return false;
    wgcLog("Capture started for window %ux%u", encodedSize.width, encodedSize.height);
    return true;
}

bool Recorder::beginRecording(std::unique_ptr<CaptureItem> item, FrameSize encodedSize,
                              const std::wstring& path) {
    wgcLog("Initializing sink writer...");
    std::unique_ptr<VideoSink> sink;
    if (const Outcome made = _system.createSink(path, encodedSize, kFrameRate, sink); !made.ok()) {
        report(made);
        wgcLog("InitSinkWriter failed");
        return false;
    }
    wgcLog("Sink writer initialized");
    // The writer is ready before the session starts, since frames may arrive as soon as capture
    // begins.
    _writer.begin(std::move(sink), item->size(), encodedSize, kFrameRate);

    // Stays this failure when openCapture throws, so the branch without a code below reports it.
    Outcome opened = Outcome::failure("Unknown error starting recording");
    try {
        opened = openCapture(*item);
    } catch (...) {
        // Whatever threw (the wait thread's creation) ends the start with the text above.
    }
    if (!opened.ok()) {
        if (opened.hasCode) {
            char text[32];
            std::snprintf(text, sizeof text, "WGC error: 0x%08lX", codeBits(opened.code));
            _error.set(text);
        } else {
            _error.set("Unknown error starting recording");
        }
        // Nothing of the failed start stays open: session and pool, then the writer
        // and the file it created.
        _stopRequested = true;
        // Resetting the session unregisters the handler and closes pool and session before the
        // writer is discarded under the frame lock, so no frame write overlaps the discard.
        _session.reset();
        const std::lock_guard guard(_frameMutex);
        _writer.discard();
        return false;
    }
    _item = std::move(item);
    _recording = true;
    return true;
}

Outcome Recorder::openCapture(CaptureItem& item) {
    wgcLog("Creating frame pool...");
    if (const Outcome opened = _system.openSession(item, item.size(), *this, _session);
        !opened.ok()) {
        return opened;
    }
    // Both are reset before start: after an earlier stop _stopRequested is still true, and
    // acceptsFrames would turn every new frame away.
    _framesWritten = 0;
    _stopRequested = false;
    if (const Outcome started = _session->start(); !started.ok()) return started;
    _waitThread = std::thread(&Recorder::waitForStop, this);
    return Outcome::success();
}

// Polls every 100 ms until a stop is asked, so joining it in stop can wait up to about that long.
void Recorder::waitForStop() {
    while (!_stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Called on the system's worker thread; the frame lock keeps a write from overlapping finalize,
// release or discard on the caller's thread. A dropped frame is not counted.
void Recorder::frameArrived(FrameTexture& texture) {
    const std::lock_guard guard(_frameMutex);
    if (!_writer.write(texture)) {
        wgcLog("WriteFrame failed");
        return;
    }
    if (++_framesWritten == 1) wgcLog("First frame written successfully");
}

bool Recorder::stop() {
    if (!_recording) {
        _error.set("Not recording");
        return false;
    }
    try {
        _stopRequested = true;
        if (_waitThread.joinable()) _waitThread.join();
        // Dropping the session unregisters the handler and closes the capture, so no new frame
        // starts a write.
        _session.reset();
        wgcLog("Stop recording - captured %u frames", _framesWritten.load());
        {
            // A frame may still be in WriteFrame on the worker thread.
            const std::lock_guard guard(_frameMutex);
            // A finalize failure is recorded, yet the stop still succeeds and the writer is
            // released.
            if (const HRESULT finalized = _writer.finalize(); FAILED(finalized)) {
                _error.setWithCode("Failed to finalize video", finalized);
            }
            _writer.release();
        }
        _item.reset();
        _recording = false;
        return true;
    } catch (...) {
        _error.set("Error stopping recording");
        _recording = false;
        return false;
    }
}

void Recorder::report(const Outcome& failure) {
    if (failure.hasCode) {
        _error.setWithCode(failure.failed, failure.code);
    } else {
        _error.set(failure.failed);
    }
}

}  // namespace framereel
