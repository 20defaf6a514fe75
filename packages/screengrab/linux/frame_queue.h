// The frames of a recording between the thread that composes them at the frame
// rate and the thread that feeds them to ffmpeg, so that neither waits for the
// other: a slow moment of ffmpeg (its start, above all) costs no frame. When the
// queue is full the newest frame is shown once more instead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace screengrab {

struct QueuedFrame {
    std::vector<uint8_t> pixels;  // empty: the frame before it once more
    int times = 1;                // how many frames of the video show it
};

class FrameQueue {
  public:
    explicit FrameQueue(std::size_t limit) : _limit(limit) {}

    // An empty buffer to fill, reusing the memory of frames already written.
    std::vector<uint8_t> buffer();
    void push(std::vector<uint8_t> pixels);
    // The video shows the last frame once more (nothing new could be composed).
    void repeatLast();
    // The next frame; nothing once the queue is closed and empty.
    std::optional<QueuedFrame> pop();
    void recycle(std::vector<uint8_t> pixels);
    // No more frames will come.
    void close();

  private:
    std::size_t _limit;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<QueuedFrame> _frames;
    std::vector<std::vector<uint8_t>> _spare;
    bool _closed = false;
};

}  // namespace screengrab
