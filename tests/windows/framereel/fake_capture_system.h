/*
 * A fake capture system for the recorder tests. It records every request in a shared FakeState and
 * can fail on command. FakeCaptureSystem owns that state, and each item, sink and session it
 * creates holds a reference to it. Each fake counts itself open on construction and closed on
 * destruction and writes its steps to the journal, so the state must outlive all of them.
 * openSession keeps a pointer to the recorder's frame listener, which lets tests push FakeTexture
 * frames whose pixels encode their own coordinates.
 */
#pragma once

// A capture system that records what the recorder asks of it: items of given
// sizes, a sink that keeps every sample, sessions that say when they close, and
// failures on request. Monitors are the real ones (the test displays, as Wine sees them).
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "capture_system.h"
#include "nearest_monitor.h"

namespace framereel::testing {

// Every step the fakes see, in order: "sink created 300x200", "sample 0",
// "session closed", "finalize", "sink released", "sink discarded", "item released".
class Journal {
  public:
    // The mutex is there because a test can deliver frames on a worker thread while stopping on
    // another, and both paths add entries.
    void add(std::string entry) {
        const std::lock_guard guard(_mutex);
        _entries.push_back(std::move(entry));
    }
    // Returns a copy taken under the lock, so the caller can inspect it while other threads keep
    // adding.
    std::vector<std::string> entries() const {
        const std::lock_guard guard(_mutex);
        return _entries;
    }

  private:
    mutable std::mutex _mutex;
    std::vector<std::string> _entries;
};

// One written frame: the time and duration the recorder passed to writeSample, and the bytes its
// filler produced.
struct Sample {
    std::int64_t time;
    std::int64_t duration;
    std::vector<std::uint8_t> bytes;
};

// Shared by every fake. The open counters go up in constructors and down in destructors, so zero
// after a stop or a failed start means nothing was left alive.
struct FakeState {
    Journal journal;
    std::vector<Sample> samples;
    FrameSize sinkSize;
    std::wstring sinkPath;
    FrameSize poolSize;
    HMONITOR itemMonitor = nullptr;
    // Set by openSession and not owned; it keeps pointing at the listener after the session
    // closes.
    FrameListener* listener = nullptr;
    std::atomic<int> openItems{0};
    std::atomic<int> openSinks{0};
    std::atomic<int> openSessions{0};

    // Failures to give, S_OK for none.
    HRESULT sinkFailure = S_OK;
    HRESULT sessionFailure = S_OK;
    HRESULT startFailure = S_OK;
    // What finalize returns, journalled either way.
    HRESULT finalizeResult = S_OK;
    // How many of the next writeSample calls fail; each failure uses up one.
    int failingSamples = 0;
};

class FakeItem final : public CaptureItem {
  public:
    FakeItem(FakeState& state, FrameSize size) : _state(state), _size(size) { ++_state.openItems; }
    ~FakeItem() override {
        --_state.openItems;
        _state.journal.add("item released");
    }
    FrameSize size() const override { return _size; }
    std::optional<std::wstring> displayName() const override { return L"fake item"; }

  private:
    FakeState& _state;
    FrameSize _size;
};

class FakeSink final : public VideoSink {
  public:
    explicit FakeSink(FakeState& state) : _state(state) { ++_state.openSinks; }
    ~FakeSink() override {
        --_state.openSinks;
        _state.journal.add("sink released");
    }
    Outcome writeSample(std::uint32_t length, std::int64_t time, std::int64_t duration,
                        const Filler& fill) override {
        // Pre-filled with 0xEE so any byte the filler leaves unwritten shows up in a sample.
        std::vector<std::uint8_t> bytes(length, 0xEE);
        // The filler runs before the failure check, so a failing sample still reads the frame but
        // is neither journalled nor kept.
        fill(bytes.data());
        if (_state.failingSamples > 0) {
            --_state.failingSamples;
            return Outcome::failure("WriteSample", E_FAIL);
        }
        _state.journal.add("sample " + std::to_string(time));
        _state.samples.push_back({time, duration, std::move(bytes)});
        return Outcome::success();
    }
    HRESULT finalize() override {
        _state.journal.add("finalize");
        return _state.finalizeResult;
    }
    // Only journals the call; the destructor still logs "sink released" afterwards.
    void discard() override { _state.journal.add("sink discarded"); }

  private:
    FakeState& _state;
};

class FakeSession final : public CaptureSession {
  public:
    explicit FakeSession(FakeState& state) : _state(state) { ++_state.openSessions; }
    ~FakeSession() override {
        --_state.openSessions;
        _state.journal.add("session closed");
    }
    Outcome start() override {
        // A failed start returns before journalling, so "capture started" appears only for starts
        // that succeeded.
        if (FAILED(_state.startFailure))
            return Outcome::failure("StartCapture", _state.startFailure);
        _state.journal.add("capture started");
        return Outcome::success();
    }

  private:
    FakeState& _state;
};

class FakeCaptureSystem final : public CaptureSystem {
  public:
    // Public so tests can set failures before a start and read what the recorder asked for
    // afterwards.
    FakeState state;
    // The size a window item reports.
    FrameSize windowSize{640, 480};

    void initializeCom() override {}
    Outcome createDevices() override { return Outcome::success(); }
    void releaseDevices() override { state.journal.add("devices released"); }
    void shutdownMediaFoundation() override {}
    Outcome captureSupported(bool& supported) override {
        supported = true;
        return Outcome::success();
    }

    HMONITOR monitorNearest(std::int64_t x, std::int64_t y) override {
        return nearestMonitor(x, y);
    }
    bool isWindow(HWND window) override { return IsWindow(window) != FALSE; }

    // The item's size is the monitor's full rcMonitor rectangle, so a region on a 1920x1080
    // display gives a 1920x1080 item. A handle GetMonitorInfoW rejects fails with E_INVALIDARG.
    Outcome createItemForMonitor(HMONITOR monitor, std::unique_ptr<CaptureItem>& item) override {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(monitor, &info)) return Outcome::failure("item", E_INVALIDARG);
        state.itemMonitor = monitor;
        const RECT& area = info.rcMonitor;
        item = std::make_unique<FakeItem>(
            state, FrameSize{static_cast<std::uint32_t>(area.right - area.left),
                             static_cast<std::uint32_t>(area.bottom - area.top)});
        return Outcome::success();
    }
    // The window handle is ignored; every window item reports windowSize.
    Outcome createItemForWindow(HWND, std::unique_ptr<CaptureItem>& item) override {
        item = std::make_unique<FakeItem>(state, windowSize);
        return Outcome::success();
    }

    Outcome createSink(const std::wstring& path, FrameSize size, std::uint32_t,
                       std::unique_ptr<VideoSink>& sink) override {
        // On failure the sink stays unset and the state is untouched.
        if (FAILED(state.sinkFailure)) {
            return Outcome::failure("Failed to create sink writer", state.sinkFailure);
        }
        state.sinkPath = path;
        state.sinkSize = size;
        // Cleared on each successful sink creation, so samples hold only the latest recording.
        state.samples.clear();
        sink = std::make_unique<FakeSink>(state);
        return Outcome::success();
    }
    Outcome openSession(CaptureItem&, FrameSize size, FrameListener& listener,
                        std::unique_ptr<CaptureSession>& session) override {
        if (FAILED(state.sessionFailure)) {
            return Outcome::failure("CreateCaptureSession", state.sessionFailure);
        }
        // Recorded so tests can check the frame pool size apart from the encoder size.
        state.poolSize = size;
        state.listener = &listener;
        session = std::make_unique<FakeSession>(state);
        return Outcome::success();
    }
};

// A frame of BGRA pixels whose bytes tell where they came from: B = x, G = y,
// R = 0x40 + (x >> 8) + ((y >> 8) << 3), A = 0xFF; rows padded as a GPU pads them.
class FakeTexture final : public FrameTexture {
  public:
    // Each row is padded with 64 bytes beyond width * 4, e.g. 1268 bytes for width 301, so a copy
    // that ignores the pitch reads the wrong pixels. The padding stays zero because resize
    // value-initialises.
    explicit FakeTexture(FrameSize size) : _size(size), _pitch(size.width * 4 + 64) {
        _pixels.resize(std::size_t{_pitch} * size.height);
        for (std::uint32_t y = 0; y < size.height; ++y) {
            for (std::uint32_t x = 0; x < size.width; ++x) {
                std::uint8_t* pixel = &_pixels[std::size_t{y} * _pitch + x * 4];
                pixel[0] = static_cast<std::uint8_t>(x);
                pixel[1] = static_cast<std::uint8_t>(y);
                // The high bits of x and y go into R, so pixels 256 apart still differ: (299, 199)
                // gives 0x40 + 1 + 0 = 0x41.
                pixel[2] = static_cast<std::uint8_t>(0x40 + (x >> 8) + ((y >> 8) << 3));
                pixel[3] = 0xFF;
            }
        }
    }

    // The pixel this texture holds at (x, y).
    static std::uint32_t expected(std::uint32_t x, std::uint32_t y) {
        // Packs B, G, R, A as a little-endian 32-bit value: (299, 199) gives 0xFF412BC7... as
        // bytes 0x2B, 0xC7, 0x41, 0xFF from low to high.
        return (x & 0xFF) | (y & 0xFF) << 8 | (0x40 + (x >> 8) + ((y >> 8) << 3)) << 16 |
               0xFFu << 24;
    }

    FrameSize size() const override { return _size; }
    Outcome map(MappedPixels& pixels) override {
        // onMap runs before the failure check, so a test can hold a frame inside map whether or
        // not it fails.
        if (onMap) onMap();
        // A failed map leaves mapped false and pixels untouched.
        if (FAILED(mapFailure)) return Outcome::failure("Map", mapFailure);
        mapped = true;
        pixels = {_pixels.data(), _pitch};
        return Outcome::success();
    }
    void unmap() override { mapped = false; }

    HRESULT mapFailure = S_OK;
    bool mapped = false;
    std::function<void()> onMap;

  private:
    FrameSize _size;
    std::uint32_t _pitch;
    std::vector<std::uint8_t> _pixels;
};

}  // namespace framereel::testing
