#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture_system.h"
#include "frame_writer.h"
#include "last_error.h"

namespace framereel {

// The recorder's state and its life: init, one recording at a time, dispose. The
// exports of the library call one process-wide instance; every system call goes
// through the CaptureSystem it is given.
class Recorder final : private FrameListener {
  public:
    static constexpr std::uint32_t kFrameRate = 30;

    explicit Recorder(CaptureSystem& system) : _system(system) {}
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool init();
    void dispose();
    bool isSupported();
    bool isRecording() const { return _recording; }
    const char* errorText() { return _error.text(); }
    std::uint32_t framesWritten() const { return _framesWritten; }

    bool startRegion(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     const char* path);
    bool startWindow(std::int64_t window, const char* path);
    bool stop();

  private:
    bool acceptsFrames() const override { return !_stopRequested; }
    void frameArrived(FrameTexture& texture) override;

    // Checks shared by both starts; false with the error set.
    bool readyToStart();
    // From the sink writer to the running capture; on failure releases all it made.
    bool beginRecording(std::unique_ptr<CaptureItem> item, FrameSize encodedSize,
                        const std::wstring& path);
    Outcome openCapture(CaptureItem& item);
    void report(const Outcome& failure);
    void waitForStop();

    CaptureSystem& _system;
    LastError _error;
    std::atomic<bool> _initialized{false};
    std::atomic<bool> _recording{false};
    std::atomic<bool> _stopRequested{false};
    std::atomic<std::uint32_t> _framesWritten{0};
    std::mutex _frameMutex;
    FrameWriter _writer;
    std::unique_ptr<CaptureItem> _item;
    std::unique_ptr<CaptureSession> _session;
    std::thread _waitThread;
};

// The encoder takes even sizes only: odd ones lose their last column or row.
FrameSize evenSize(FrameSize size);

// UTF-16 form of a UTF-8 text; empty for null, empty or malformed input.
std::wstring utf8ToWide(const char* text);

}  // namespace framereel
