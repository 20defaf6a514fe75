/*
 * Creates and feeds the encoder of one recording. Media Foundation's functions are looked up from
 * the system libraries once, and the platform is started once under a mutex. create then builds a
 * sink writer for an MP4 file, with an H.264 output stream and an RGB32 input type of the same
 * size and rate, and begins writing. writeSample wraps the bytes a caller's filler writes in a
 * memory buffer and sample; finalize ends the file, and discard drops the writer and removes a
 * file the set-up created.
 */
#include "media_foundation_sink.h"

#include <mfapi.h>

#include <cstring>
#include <mutex>

#include "system_library.h"
#include "wgc_log.h"

namespace framereel {

namespace {

using Microsoft::WRL::ComPtr;

// Not declared by the toolchain's headers (or declared without a definition).
// MF_TRANSCODE_CONTAINERTYPE {150FF23F-4ABC-478B-AC4F-E1916FBA1CCA}
constexpr GUID kTranscodeContainerType{
    0x150FF23F, 0x4ABC, 0x478B, {0xAC, 0x4F, 0xE1, 0x91, 0x6F, 0xBA, 0x1C, 0xCA}};
// MFTranscodeContainerType_MPEG4 {DC6CD05D-B9D0-40EF-BD35-FA622C1AB28A}
constexpr GUID kContainerMpeg4{
    0xDC6CD05D, 0xB9D0, 0x40EF, {0xBD, 0x35, 0xFA, 0x62, 0x2C, 0x1A, 0xB2, 0x8A}};
// MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS {A634A91C-822B-41B9-A494-4DE4643612B0}
constexpr GUID kEnableHardwareTransforms{
    0xA634A91C, 0x822B, 0x41B9, {0xA4, 0x94, 0x4D, 0xE4, 0x64, 0x36, 0x12, 0xB0}};

// Bits per second asked of the H.264 encoder; at 30 frames a second that averages about 266,667
// bits per frame.
constexpr UINT32 kAverageBitRate = 8'000'000;

// Media Foundation's functions, looked up once: N editions of Windows come without it.
struct MediaFoundation {
    using Startup = HRESULT(WINAPI*)(ULONG, DWORD);
    using Shutdown = HRESULT(WINAPI*)();
    using CreateAttributes = HRESULT(WINAPI*)(IMFAttributes**, UINT32);
    using CreateMediaType = HRESULT(WINAPI*)(IMFMediaType**);
    using CreateMemoryBuffer = HRESULT(WINAPI*)(DWORD, IMFMediaBuffer**);
    using CreateSample = HRESULT(WINAPI*)(IMFSample**);
    using CreateSinkWriter = HRESULT(WINAPI*)(LPCWSTR, IMFByteStream*, IMFAttributes*,
                                              IMFSinkWriter**);

    // Each pointer is null when its library or function is absent. complete checks all seven, and
    // startMediaFoundation refuses to start without them, so the calls made after a successful
    // start use them unchecked.
    Startup startup = systemFunction<Startup>(L"mfplat.dll", "MFStartup");
    Shutdown shutdown = systemFunction<Shutdown>(L"mfplat.dll", "MFShutdown");
    CreateAttributes createAttributes =
        systemFunction<CreateAttributes>(L"mfplat.dll", "MFCreateAttributes");
    CreateMediaType createMediaType =
        systemFunction<CreateMediaType>(L"mfplat.dll", "MFCreateMediaType");
    CreateMemoryBuffer createMemoryBuffer =
        systemFunction<CreateMemoryBuffer>(L"mfplat.dll", "MFCreateMemoryBuffer");
    CreateSample createSample = systemFunction<CreateSample>(L"mfplat.dll", "MFCreateSample");
    CreateSinkWriter createSinkWriter =
        systemFunction<CreateSinkWriter>(L"mfreadwrite.dll", "MFCreateSinkWriterFromURL");

    bool complete() const {
        return startup && shutdown && createAttributes && createMediaType && createMemoryBuffer &&
               createSample && createSinkWriter;
    }
};

// Built on first use and never looked up again; a function-local static makes that first
// construction thread-safe.
const MediaFoundation& mediaFoundation() {
    static const MediaFoundation functions;
    return functions;
}

// Guards started, which only a successful start sets, so a failed start is tried again by the next
// create; shutdownMediaFoundation clears it.
std::mutex startupMutex;
bool started = false;

// One start-up for the library's life, balanced by shutdownMediaFoundation.
HRESULT startMediaFoundation() {
    const std::lock_guard guard(startupMutex);
    if (started) return S_OK;
    const MediaFoundation& mf = mediaFoundation();
    if (!mf.complete()) return missingFunction();
    const HRESULT result = mf.startup(MF_VERSION, MFSTARTUP_FULL);
    started = SUCCEEDED(result);
    return result;
}

// Logs "<step> failed" and gives the failure with the text the user sees.
Outcome stepFailed(const char* step, const char* text, HRESULT code) {
    wgcLog("InitSinkWriter: %s failed: 0x%08lX", step, codeBits(code));
    return Outcome::failure(text, code);
}

// The settings both media types share; failures of single settings are left to
// the stream set-up, which rejects a type that lacks what it needs.
void describeVideo(IMFMediaType& type, const GUID& subtype, FrameSize size,
                   std::uint32_t frameRate) {
    // The frame rate goes in as the ratio frameRate/1, e.g. 30/1, and pixels are square, so the
    // frame size alone fixes the picture's shape.
    type.SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type.SetGUID(MF_MT_SUBTYPE, subtype);
    type.SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    MFSetAttributeSize(&type, MF_MT_FRAME_SIZE, size.width, size.height);
    MFSetAttributeRatio(&type, MF_MT_FRAME_RATE, frameRate, 1);
    MFSetAttributeRatio(&type, MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
}

}  // namespace

// Does nothing if the platform was never started, and clears started so a later create starts it
// again.
void shutdownMediaFoundation() {
    const std::lock_guard guard(startupMutex);
    if (!started) return;
    mediaFoundation().shutdown();
    started = false;
}

Outcome MediaFoundationSink::create(const std::wstring& path, FrameSize size,
                                    std::uint32_t frameRate, std::unique_ptr<VideoSink>& sink) {
    wgcLog("InitSinkWriter: Starting Media Foundation");
    if (const HRESULT result = startMediaFoundation(); FAILED(result)) {
        wgcLog("MFStartup failed: 0x%08lX", codeBits(result));
        return Outcome::failure("Failed to start Media Foundation", result);
    }
    // The file is removed again when the set-up fails, unless it was there before.
    const bool createdFile = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    // Made with new because make_unique cannot reach the private constructor.
    std::unique_ptr<MediaFoundationSink> made(new MediaFoundationSink(path, createdFile));
    const Outcome setUp = made->setUp(size, frameRate);
    // On failure the partly built writer is dropped and the file removed if this call made it;
    // sink is left as it was.
    if (!setUp.ok()) {
        made->discard();
        return setUp;
    }
    wgcLog("InitSinkWriter: Success!");
    sink = std::move(made);
    return setUp;
}

// Each step's failure ends the set-up with its own text. The order matters: the output stream must
// be added to get the index the input type is set on, and BeginWriting must follow both types.
Outcome MediaFoundationSink::setUp(FrameSize size, std::uint32_t frameRate) {
    const MediaFoundation& mf = mediaFoundation();

    wgcLog("InitSinkWriter: Creating attributes");
    ComPtr<IMFAttributes> attributes;
    HRESULT result = mf.createAttributes(&attributes, 1);
    if (FAILED(result))
        return stepFailed("MFCreateAttributes", "Failed to create MF attributes", result);

    wgcLog("InitSinkWriter: Setting container type");
    result = attributes->SetGUID(kTranscodeContainerType, kContainerMpeg4);
    if (FAILED(result))
        return stepFailed("SetGUID container", "Failed to set container type", result);

    wgcLog("InitSinkWriter: Enabling hardware transforms");
    // A failure here is only logged, and the writer is created without the setting.
    result = attributes->SetUINT32(kEnableHardwareTransforms, 1);
    if (FAILED(result)) wgcLog("SetUINT32 hardware transforms failed: 0x%08lX", codeBits(result));

    wgcLog("InitSinkWriter: Creating sink writer");
    // The writer opens the file at _path itself; no byte stream is passed.
    result = mf.createSinkWriter(_path.c_str(), nullptr, attributes.Get(), &_writer);
    if (FAILED(result)) {
        return stepFailed("MFCreateSinkWriterFromURL", "Failed to create sink writer", result);
    }

    wgcLog("InitSinkWriter: Creating output media type");
    ComPtr<IMFMediaType> output;
    result = mf.createMediaType(&output);
    if (FAILED(result)) {
        return stepFailed("MFCreateMediaType output", "Failed to create output media type", result);
    }
    describeVideo(*output.Get(), MFVideoFormat_H264, size, frameRate);
    // Only the output type carries the bit rate; the input is raw RGB32 frames.
    output->SetUINT32(MF_MT_AVG_BITRATE, kAverageBitRate);

    wgcLog("InitSinkWriter: Adding video stream");
    result = _writer->AddStream(output.Get(), &_streamIndex);
    if (FAILED(result)) return stepFailed("AddStream", "Failed to add video stream", result);

    wgcLog("InitSinkWriter: Creating input media type");
    ComPtr<IMFMediaType> input;
    result = mf.createMediaType(&input);
    if (FAILED(result)) {
        return stepFailed("MFCreateMediaType input", "Failed to create input media type", result);
    }
    describeVideo(*input.Get(), MFVideoFormat_RGB32, size, frameRate);

    wgcLog("InitSinkWriter: Setting input media type");
    // Fails if the writer cannot turn RGB32 frames of this size and rate into the H.264 stream
    // added above.
    result = _writer->SetInputMediaType(_streamIndex, input.Get(), nullptr);
    if (FAILED(result)) {
        return stepFailed("SetInputMediaType", "Failed to set input media type", result);
    }

    wgcLog("InitSinkWriter: Beginning writing");
    result = _writer->BeginWriting();
    if (FAILED(result)) return stepFailed("BeginWriting", "Failed to begin writing", result);
    return Outcome::success();
}

// Builds one sample per call: a memory buffer of length bytes, locked so fill can write it,
// unlocked, marked as holding length bytes, then wrapped in a sample with time and duration, both
// in Media Foundation's 100-nanosecond units, so one frame at 30 frames a second lasts about
// 333,333 units. A failure carries the failing step's name as its text.
Outcome MediaFoundationSink::writeSample(std::uint32_t length, std::int64_t time,
                                         std::int64_t duration, const Filler& fill) {
    const MediaFoundation& mf = mediaFoundation();
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT result = mf.createMemoryBuffer(length, &buffer);
    if (FAILED(result)) return Outcome::failure("MFCreateMemoryBuffer", result);
    BYTE* memory = nullptr;
    result = buffer->Lock(&memory, nullptr, nullptr);
    if (FAILED(result)) return Outcome::failure("Lock", result);
    // fill must write at most length bytes; the memory is valid only until Unlock.
    fill(memory);
    result = buffer->Unlock();
    if (FAILED(result)) return Outcome::failure("Unlock", result);
    // A new memory buffer starts with a current length of 0, so without this the writer would see
    // an empty buffer.
    result = buffer->SetCurrentLength(length);
    if (FAILED(result)) return Outcome::failure("SetCurrentLength", result);

    ComPtr<IMFSample> sample;
    result = mf.createSample(&sample);
    if (FAILED(result)) return Outcome::failure("MFCreateSample", result);
    result = sample->AddBuffer(buffer.Get());
    if (FAILED(result)) return Outcome::failure("AddBuffer", result);
    result = sample->SetSampleTime(time);
    if (FAILED(result)) return Outcome::failure("SetSampleTime", result);
    result = sample->SetSampleDuration(duration);
    if (FAILED(result)) return Outcome::failure("SetSampleDuration", result);
    result = _writer->WriteSample(_streamIndex, sample.Get());
    if (FAILED(result)) return Outcome::failure("WriteSample", result);
    return Outcome::success();
}

// Completes the MP4 file after the last sample; the writer takes no samples after it.
HRESULT MediaFoundationSink::finalize() {
    return _writer->Finalize();
}

void MediaFoundationSink::discard() {
    // The writer holds the file open until it is released.
    _writer.Reset();
    // A file that existed before the recording is left in place, whatever was written into it.
    if (_createdFile) DeleteFileW(_path.c_str());
}

}  // namespace framereel
