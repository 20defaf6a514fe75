#include "frame_writer.h"

#include <algorithm>
#include <cstring>

#include "wgc_log.h"

namespace framereel {

namespace {
constexpr std::int64_t kHundredNanosecondsPerSecond = 10'000'000;
constexpr std::uint32_t kBytesPerPixel = 4;
}  // namespace

void FrameWriter::begin(std::unique_ptr<VideoSink> sink, FrameSize sourceSize,
                        FrameSize encodedSize, std::uint32_t frameRate) {
    _sink = std::move(sink);
    _sourceSize = sourceSize;
    _encodedSize = encodedSize;
    _frameDuration = kHundredNanosecondsPerSecond / frameRate;
    _nextSampleTime = 0;
}

bool FrameWriter::write(FrameTexture& texture) {
    if (!_sink) {
        wgcLog("WriteFrame: sink_writer is null");
        return false;
    }
    const FrameSize textureSize = texture.size();
    if (textureSize != _sourceSize) {
        // Logged once per change of the source's size: the encoder keeps the size
        // it was set up with and receives the part of the frame that overlaps it.
        wgcLog("WriteFrame: Size mismatch! Texture=%ux%u, Expected=%ux%u", textureSize.width,
               textureSize.height, _sourceSize.width, _sourceSize.height);
        _sourceSize = textureSize;
    }

    MappedPixels pixels;
    if (const Outcome mapped = texture.map(pixels); !mapped.ok()) {
        wgcLog("WriteFrame: %s failed: 0x%08lX", mapped.failed, codeBits(mapped.code));
        return false;
    }
    const std::uint32_t length = _encodedSize.width * _encodedSize.height * kBytesPerPixel;
    const Outcome written =
        _sink->writeSample(length, _nextSampleTime, _frameDuration,
                           [&](std::uint8_t* buffer) { copyFlipped(pixels, textureSize, buffer); });
    texture.unmap();
    if (!written.ok()) {
        wgcLog("WriteFrame: %s failed: 0x%08lX", written.failed, codeBits(written.code));
        return false;
    }
    _nextSampleTime += _frameDuration;
    return true;
}

// The encoder takes RGB32 bottom-up: buffer row i holds picture row (height - 1 - i).
// Parts of the picture the frame does not cover stay black.
void FrameWriter::copyFlipped(const MappedPixels& pixels, FrameSize textureSize,
                              std::uint8_t* buffer) const {
    const std::size_t stride = std::size_t{_encodedSize.width} * kBytesPerPixel;
    const std::size_t copied =
        std::size_t{std::min(_encodedSize.width, textureSize.width)} * kBytesPerPixel;
    for (std::uint32_t row = 0; row < _encodedSize.height; ++row) {
        std::uint8_t* destination = buffer + std::size_t{_encodedSize.height - 1 - row} * stride;
        if (row < textureSize.height) {
            std::memcpy(destination, pixels.data + std::size_t{row} * pixels.rowPitch, copied);
            std::memset(destination + copied, 0, stride - copied);
        } else {
            std::memset(destination, 0, stride);
        }
    }
}

HRESULT FrameWriter::finalize() {
    return _sink ? _sink->finalize() : E_POINTER;
}

void FrameWriter::discard() {
    if (_sink) _sink->discard();
    _sink.reset();
}

}  // namespace framereel
