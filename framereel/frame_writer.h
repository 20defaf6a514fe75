#pragma once

#include <cstdint>
#include <memory>

#include "capture_system.h"

namespace framereel {

// Turns arriving frames into encoder samples: one bottom-up RGB32 buffer of the
// negotiated size per frame, time-stamped by the number of frames written, so the
// file plays every written frame for exactly one frame interval.
class FrameWriter {
  public:
    // `sourceSize` is the size frames are expected to have; `encodedSize` the size
    // the encoder was set up with.
    void begin(std::unique_ptr<VideoSink> sink, FrameSize sourceSize, FrameSize encodedSize,
               std::uint32_t frameRate);
    // False when the frame was dropped (nothing written, time not advanced).
    bool write(FrameTexture& texture);
    HRESULT finalize();
    void release() { _sink.reset(); }
    void discard();

  private:
    void copyFlipped(const MappedPixels& pixels, FrameSize textureSize, std::uint8_t* buffer) const;

    std::unique_ptr<VideoSink> _sink;
    FrameSize _sourceSize;
    FrameSize _encodedSize;
    std::int64_t _frameDuration = 0;
    std::int64_t _nextSampleTime = 0;
};

}  // namespace framereel
