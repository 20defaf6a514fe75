// Screen recording by the ffmpeg program (x11grab into H.264 in MP4). One
// recording at a time in the process; it is started and stopped from any thread.
#pragma once

#include <string>

namespace screengrab {

// True when ffmpeg runs and records the region (on the screen, of even size); else
// the thread's error text says why.
bool startRecording(int x, int y, int width, int height, const std::string& outputPath);
// True when the recording has ended and ffmpeg finished the file without a fault.
bool stopRecording();
// 1 while the recorder runs, 0 when no recording runs, -1 when the recorder ended
// by itself (the thread's error text says why).
int recordingState();

}  // namespace screengrab
