/*
 * Passes frames from one producer thread to one consumer under a single mutex: buffer hands out
 * recycled memory, push queues filled pixels, pop blocks until a frame arrives or the queue
 * closes, and recycle returns written pixels for reuse.
 */
#include "frame_queue.h"

#include <utility>

namespace screengrab {

std::vector<uint8_t> FrameQueue::buffer() {
    std::lock_guard lock(_mutex);
    if (_spare.empty()) return {};
    std::vector<uint8_t> pixels = std::move(_spare.back());
    _spare.pop_back();
    return pixels;
}

void FrameQueue::push(std::vector<uint8_t> pixels) {
    {
        std::lock_guard lock(_mutex);
        // At the limit the new pixels are not queued; they become spare memory, and the newest
        // queued frame is shown once more, e.g. three queued at limit 3 leaves the third with
        // times 2.
        if (_frames.size() >= _limit) {
            _frames.back().times += 1;
            _spare.push_back(std::move(pixels));
            return;
        }
        _frames.push_back({std::move(pixels), 1});
    }
    _changed.notify_one();
}

void FrameQueue::repeatLast() {
    {
        std::lock_guard lock(_mutex);
        if (!_frames.empty()) {
            _frames.back().times += 1;
            return;
        }
        // Empty pixels tell the consumer to repeat the frame it already took.
        _frames.push_back({{}, 1});
    }
    _changed.notify_one();
}

std::optional<QueuedFrame> FrameQueue::pop() {
    std::unique_lock lock(_mutex);
    // Frames queued before close are still handed out; nullopt comes only once none remain.
    _changed.wait(lock, [&] { return !_frames.empty() || _closed; });
    if (_frames.empty()) return std::nullopt;
    QueuedFrame frame = std::move(_frames.front());
    _frames.pop_front();
    return frame;
}

void FrameQueue::recycle(std::vector<uint8_t> pixels) {
    std::lock_guard lock(_mutex);
    _spare.push_back(std::move(pixels));
}

void FrameQueue::close() {
    {
        std::lock_guard lock(_mutex);
        _closed = true;
    }
    _changed.notify_all();
}

}  // namespace screengrab
