// Screen recording by the ffmpeg program, H.264 in MP4. Frames are composed on the
// server like screenshots and fed raw through a pipe; where the server cannot
// compose (no Composite extension) ffmpeg's x11grab records the screen as it
// shows. One recording at a time in the process; it is started and stopped from
// any thread.
#pragma once

#include <memory>
#include <string>

#include "recording_frames.h"
#include "window_tree.h"

namespace screengrab {

// True when ffmpeg runs and records; else the thread's error text says why.
// `frames` null: x11grab records `region` (on the screen, of even size).
bool startRecording(std::unique_ptr<RecordingFrames> frames, const Rect& region,
                    const std::string& outputPath);
// True when the recording has ended and its file is complete (the thread's error
// text then says why it ended by itself, or is empty); else no file is left under
// the output path and the thread's error text says why.
bool stopRecording();
// Whether a recording is there to stop (running, or ended by itself).
bool recordingHeld();
// 1 while the recording runs, 0 when none runs, -1 when it ended by itself (the
// thread's error text says why).
int recordingState();

}  // namespace screengrab
