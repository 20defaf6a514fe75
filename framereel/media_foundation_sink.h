#pragma once

#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <string>

#include "capture_system.h"

namespace framereel {

// The encoder and file of one recording: a sink writer that encodes RGB32 frames
// as H.264 into an MP4 file.
class MediaFoundationSink final : public VideoSink {
  public:
    // Sets the writer up at `size` and `frameRate`, ready for samples. A failure
    // carries the error text and leaves neither writer nor new file behind.
    static Outcome create(const std::wstring& path, FrameSize size, std::uint32_t frameRate,
                          std::unique_ptr<VideoSink>& sink);

    Outcome writeSample(std::uint32_t length, std::int64_t time, std::int64_t duration,
                        const Filler& fill) override;
    HRESULT finalize() override;
    void discard() override;

  private:
    MediaFoundationSink(std::wstring path, bool createdFile)
        : _path(std::move(path)), _createdFile(createdFile) {}

    Outcome setUp(FrameSize size, std::uint32_t frameRate);

    std::wstring _path;
    bool _createdFile;
    Microsoft::WRL::ComPtr<IMFSinkWriter> _writer;
    DWORD _streamIndex = 0;
};

// Media Foundation is started by the first recording and shut down by the
// library's dispose.
void shutdownMediaFoundation();

}  // namespace framereel
