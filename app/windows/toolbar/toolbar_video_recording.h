#pragma once

#include <string>

#include "models/geometry.h"

namespace quorvel {

// "quorvel_recording_<stamp>.mp4"
std::string recordingFileName(const std::string& stamp);

// Where a recording starting now goes: the file name with the time stamp of now in
// the first of the screenshot folders that exists or can be made and is writable,
// else directly in the temporary folder. Only the folder is made here.
std::string generateVideoOutputPath();

// A screen region in whole pixels, as the recorder takes it.
struct RecordingArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const RecordingArea&) const = default;
};

// The edges rounded half away from zero, the size rounded from the unrounded edges.
// Raises StateError when the region does not fit the recorder's 32-bit coordinates
// (its right or bottom edge included).
RecordingArea recordingAreaOf(const Rect& screenRegion);

}  // namespace quorvel
