#pragma once

#include <string>

namespace quorvel {

// "quorvel_recording_<stamp>.mp4"
std::string recordingFileName(const std::string& stamp);

// Where a recording starting now goes: the file name with the time stamp of now in
// the first of the screenshot folders that exists or can be made and is writable,
// else directly in the temporary folder. Only the folder is made here.
std::string generateVideoOutputPath();

}  // namespace quorvel
