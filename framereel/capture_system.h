#pragma once

// The seam between the recorder's own logic and the system: everything the
// recorder asks of Direct3D, the capture API and the encoder goes through these
// interfaces, so the logic runs against fakes where the system lacks them.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace framereel {

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

// What a system call sequence ended with: success, or the text naming what failed
// and, when the system gave one, its code.
struct Outcome {
    const char* failed = nullptr;
    HRESULT code = S_OK;
    bool hasCode = false;

    static Outcome success() { return {}; }
    static Outcome failure(const char* what, HRESULT code) { return {what, code, true}; }
    static Outcome failure(const char* what) { return {what, S_OK, false}; }
    bool ok() const { return failed == nullptr; }
};

// Pixels of a frame mapped for reading: rows of B, G, R, A bytes, top row first.
struct MappedPixels {
    const std::uint8_t* data = nullptr;
    std::uint32_t rowPitch = 0;
};

// One frame that arrived, still on the graphics card.
class FrameTexture {
  public:
    virtual ~FrameTexture() = default;
    virtual FrameSize size() const = 0;
    // Copies the whole frame into memory the processor can read and maps it; a
    // failure names the step ("CreateTexture2D", "Map"). unmap() follows a success.
    virtual Outcome map(MappedPixels& pixels) = 0;
    virtual void unmap() = 0;
};

// The encoder and the file of one recording. Destroying it releases the writer.
class VideoSink {
  public:
    using Filler = std::function<void(std::uint8_t* buffer)>;
    virtual ~VideoSink() = default;
    // Fills a fresh buffer of `length` bytes and writes it as one sample starting at
    // `time`, lasting `duration` (both in 100 ns units). A failure names the step.
    virtual Outcome writeSample(std::uint32_t length, std::int64_t time, std::int64_t duration,
                                const Filler& fill) = 0;
    virtual HRESULT finalize() = 0;
    // For a start that failed: releases the writer and removes the file it created.
    virtual void discard() = 0;
};

// A monitor or a window to capture.
class CaptureItem {
  public:
    virtual ~CaptureItem() = default;
    virtual FrameSize size() const = 0;
    virtual std::optional<std::wstring> displayName() const = 0;
};

// Who receives frames; called on a system worker thread.
class FrameListener {
  public:
    virtual bool acceptsFrames() const = 0;
    virtual void frameArrived(FrameTexture& texture) = 0;

  protected:
    ~FrameListener() = default;
};

// The frame pool and the capture session of one recording. Destroying it closes
// the session, then the pool: no frame arrives afterwards.
class CaptureSession {
  public:
    virtual ~CaptureSession() = default;
    virtual Outcome start() = 0;
};

class CaptureSystem {
  public:
    virtual ~CaptureSystem() = default;

    virtual void initializeCom() = 0;
    // Replaces any earlier devices. A failure carries the error text to report.
    virtual Outcome createDevices() = 0;
    virtual void releaseDevices() = 0;
    virtual void shutdownMediaFoundation() = 0;
    virtual Outcome captureSupported(bool& supported) = 0;

    // The monitor at the point or the one nearest to it; null when there is none.
    virtual HMONITOR monitorNearest(std::int64_t x, std::int64_t y) = 0;
    virtual bool isWindow(HWND window) = 0;
    virtual Outcome createItemForMonitor(HMONITOR monitor, std::unique_ptr<CaptureItem>& item) = 0;
    virtual Outcome createItemForWindow(HWND window, std::unique_ptr<CaptureItem>& item) = 0;

    // Sets up an H.264 MP4 writer at `size`; a failure carries the error text to
    // report and leaves neither writer nor new file behind.
    virtual Outcome createSink(const std::wstring& path, FrameSize size, std::uint32_t frameRate,
                               std::unique_ptr<VideoSink>& sink) = 0;
    // Frame pool (pool size `size`) with `listener` registered, and the session for
    // `item`, not yet started. A failure leaves nothing open.
    virtual Outcome openSession(CaptureItem& item, FrameSize size, FrameListener& listener,
                                std::unique_ptr<CaptureSession>& session) = 0;
};

}  // namespace framereel
