// Whether a recording's file can be played: an MP4 is complete once its index
// (the "moov" box) is written, which ffmpeg does last.
#pragma once

#include <string>

namespace screengrab {

// True when the file's top-level boxes fill it exactly and one is the index.
bool isCompleteMp4(const std::string& path);

}  // namespace screengrab
