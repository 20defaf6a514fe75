#include "ffmpeg_recording.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "connection_pool.h"
#include "frame_queue.h"
#include "mp4_file.h"
#include "recorder_process.h"
#include "thread_error.h"

namespace screengrab {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFrameRate = 30;
constexpr auto kFramePeriod = std::chrono::nanoseconds(1s) / kFrameRate;
// ffmpeg opens the output file before it reads a frame; a failure of either ends
// it. Once the file is there, a failure to start encoding follows within this time.
constexpr auto kOpenWait = 5s;
constexpr auto kFirstFramesWait = 100ms;
constexpr std::size_t kQueuedFrames = 8;  // about a quarter second of ffmpeg being slow
constexpr const char* kDisplayLost = "The X display was lost";

std::vector<std::string> encoderArguments(const std::string& path) {
    return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4", "-y",
            // The file: protocol keeps a path that starts with "-" or names a
            // protocol ("http:", "pipe:") a plain file name.
            "file:" + path};
}

std::vector<std::string> composedArguments(int width, int height, const std::string& path) {
    std::vector<std::string> arguments{"ffmpeg",
                                       "-hide_banner",
                                       "-loglevel",
                                       "error",
                                       "-nostats",
                                       "-f",
                                       "rawvideo",
                                       "-pixel_format",
                                       "bgr0",
                                       "-video_size",
                                       std::to_string(width) + "x" + std::to_string(height),
                                       "-framerate",
                                       std::to_string(kFrameRate),
                                       "-i",
                                       "pipe:0"};
    const auto encoder = encoderArguments(path);
    arguments.insert(arguments.end(), encoder.begin(), encoder.end());
    return arguments;
}

std::vector<std::string> grabbedArguments(const std::string& display, const Rect& region,
                                          const std::string& path) {
    std::vector<std::string> arguments{
        "ffmpeg",
        "-hide_banner",
        "-loglevel",
        "error",
        "-nostats",
        "-f",
        "x11grab",
        "-framerate",
        std::to_string(kFrameRate),
        "-video_size",
        std::to_string(region.width) + "x" + std::to_string(region.height),
        "-i",
        display + "+" + std::to_string(region.x) + "," + std::to_string(region.y)};
    const auto encoder = encoderArguments(path);
    arguments.insert(arguments.end(), encoder.begin(), encoder.end());
    return arguments;
}

// The file's identity and last change, to see ffmpeg open (and truncate) it.
std::optional<std::tuple<ino_t, time_t, long>> fileStamp(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::tuple{status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// One recording: a thread that composes frames at the frame rate (none with
// x11grab) and a thread that starts ffmpeg, feeds it and waits for its end (an
// ffmpeg recording with x11grab is told to finish when that thread ends).
class Recording {
  public:
    Recording(std::unique_ptr<RecordingFrames> frames, std::vector<std::string> arguments,
              std::string path)
        : _frames(std::move(frames)),
          _arguments(std::move(arguments)),
          _path(std::move(path)),
          _queue(kQueuedFrames) {}
    ~Recording() { finish(); }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    bool start() {
        const auto before = fileStamp(_path);
        std::promise<bool> spawned;
        auto started = spawned.get_future();
        // The first frame is composed at once, while ffmpeg is still starting; its
        // thread comes first, ready before ffmpeg's start occupies the feeder.
        if (_frames) _composer = std::thread([this] { composeFrames(); });
        _feeder = std::thread([this, spawned = std::move(spawned)]() mutable { feed(spawned); });
        if (!started.get()) {
            finish();
            return false;
        }
        const auto deadline = Clock::now() + kOpenWait;
        while (Clock::now() < deadline && !endedByItself()) {
            if (fileStamp(_path) != before) {
                std::this_thread::sleep_for(kFirstFramesWait);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        if (!endedByItself()) return true;
        const std::string reason = *endReason();
        finish();
        // A file that was there before ffmpeg opened it stays.
        if (fileStamp(_path) != before) std::remove(_path.c_str());
        setError(reason);
        return false;
    }

    // Why it ended by itself, or nothing while it runs.
    std::optional<std::string> endReason() {
        std::lock_guard lock(_mutex);
        return _endReason;
    }

    bool stop() {
        finish();
        if (_frames) {
            std::fprintf(stderr,
                         "[Screengrab] Recording finished: %ld frames composed, %ld written\n",
                         _composedFrames, _writtenFrames);
        }
        std::lock_guard lock(_mutex);
        // A complete file is kept however ffmpeg ended: told to stop by a signal,
        // it still completes the file, though its exit code says otherwise. The
        // caller learns why it ended when it ended by itself.
        if (isCompleteMp4(_path)) {
            setError(_endReason.value_or(""));
            return true;
        }
        std::string reason = _endReason ? *_endReason : _failure;
        if (reason.empty()) reason = "The recording's file is incomplete";
        std::remove(_path.c_str());
        setError(reason);
        return false;
    }

  private:
    bool endedByItself() { return endReason().has_value(); }

    void endBecause(const std::string& reason) {
        std::lock_guard lock(_mutex);
        if (!_endReason) _endReason = reason;
    }

    // Stops composing and waits until ffmpeg has finished the file.
    void finish() {
        _stopping = true;
        _wake.notify_all();
        if (_composer.joinable()) _composer.join();
        _queue.close();
        if (_feeder.joinable()) _feeder.join();
    }

    void composeFrames() {
        XConnection connection;
        if (!connection || serverGone(connection.display())) {
            endBecause(kDisplayLost);
            _queue.close();
            return;
        }
        FrameCanvas canvas(connection, _frames->width(), _frames->height());
        if (!canvas.valid()) {
            endBecause(lastError() ? lastError() : "The server cannot compose frames");
            _queue.close();
            return;
        }
        const std::size_t frameBytes = static_cast<std::size_t>(_frames->width()) * 4;
        const auto start = Clock::now();
        long index = 0;
        while (!_stopping) {
            if (serverGone(connection.display())) {
                endBecause(kDisplayLost);
                break;
            }
            const auto outcome = _frames->compose(connection, canvas);
            if (outcome == RecordingFrames::Outcome::ended) {
                // A server that went away takes the region and the window with it.
                endBecause(serverGone(connection.display()) ? kDisplayLost : _frames->endReason());
                break;
            }
            const CaptureFrame* frame =
                outcome == RecordingFrames::Outcome::composed ? canvas.finish() : nullptr;
            if (frame) {
                std::vector<uint8_t> pixels = _queue.buffer();
                pixels.resize(frameBytes * static_cast<std::size_t>(frame->height));
                for (int y = 0; y < frame->height; ++y) {
                    std::memcpy(pixels.data() + frameBytes * static_cast<std::size_t>(y),
                                frame->data + static_cast<std::ptrdiff_t>(y) * frame->stride,
                                frameBytes);
                }
                _queue.push(std::move(pixels));
            } else {
                connection.forgetFailure();
                _queue.repeatLast();
            }
            // A frame whose moment has passed while composing shows the last one.
            ++index;
            const auto now = Clock::now();
            while (start + (index + 1) * kFramePeriod <= now) {
                _queue.repeatLast();
                ++index;
            }
            std::unique_lock lock(_mutex);
            _wake.wait_until(lock, start + index * kFramePeriod, [&] { return _stopping.load(); });
        }
        // A stop that came with the end of the server (the program quits because
        // of it) still says why the recording ended.
        const bool gone = serverGone(connection.display());
        if (gone) endBecause(kDisplayLost);
        _frames->release(gone);
        _composedFrames = index;
        _queue.close();
    }

    void feed(std::promise<bool>& spawned) {
        auto recorder =
            RecorderProcess::start(_arguments, _frames ? RecorderProcess::Input::frames
                                                       : RecorderProcess::Input::commands);
        if (!recorder) {
            std::lock_guard lock(_mutex);
            _failure = lastError() ? lastError() : "Cannot start ffmpeg";
            spawned.set_value(false);
            return;
        }
        spawned.set_value(true);
        if (_frames) {
            writeFrames(*recorder);
        } else {
            awaitStop(*recorder);
        }
        const int status = recorder->finish();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        std::lock_guard lock(_mutex);
        _failure = recorder->describeExit(status);
    }

    void writeFrames(RecorderProcess& recorder) {
        std::vector<uint8_t> shown;
        while (auto frame = _queue.pop()) {
            if (!frame->pixels.empty()) {
                _queue.recycle(std::exchange(shown, std::move(frame->pixels)));
            }
            for (int i = 0; i < frame->times && !shown.empty(); ++i) {
                if (recorder.write(shown.data(), shown.size())) {
                    ++_writtenFrames;
                    continue;
                }
                // A stalled ffmpeg counts as ended at once, before it is made to
                // finish; one that ended says why in its own words.
                if (recorder.stalled()) endBecause("ffmpeg stopped reading the frames");
                endBecause(recorder.describeExit(recorder.finish()));
                _stopping = true;
                _wake.notify_all();
                while (_queue.pop()) {
                }
                return;
            }
        }
    }

    // x11grab: "q" asks ffmpeg to finish.
    void awaitStop(RecorderProcess& recorder) {
        while (!_stopping) {
            if (const auto status = recorder.waitFor(50ms)) {
                endBecause(recorder.describeExit(*status));
                return;
            }
        }
        recorder.command('q');
    }

    std::unique_ptr<RecordingFrames> _frames;
    std::vector<std::string> _arguments;
    std::string _path;
    FrameQueue _queue;
    std::atomic<bool> _stopping{false};
    std::mutex _mutex;
    std::condition_variable _wake;
    std::optional<std::string> _endReason;
    std::string _failure;  // why ffmpeg did not end cleanly
    // Frames of the video: counted by the composer (repeats included), and fed to
    // ffmpeg. Each is read once its thread has ended.
    long _composedFrames = 0;
    long _writtenFrames = 0;
    std::thread _composer;
    std::thread _feeder;
};

std::mutex g_recordingMutex;
// Never destroyed: when the process ends, its threads end with it, and ffmpeg,
// its input closed and told to stop, completes the file by itself.
std::unique_ptr<Recording>& g_recording = *new std::unique_ptr<Recording>;
// Whether g_recording holds one, read without waiting for a stop under way.
std::atomic<bool> g_recordingHeld{false};

}  // namespace

bool startRecording(std::unique_ptr<RecordingFrames> frames, const Rect& region,
                    const std::string& outputPath) {
    if (outputPath.empty()) {
        setError("No output file was given");
        return false;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        setError("No X display: DISPLAY is not set");
        return false;
    }
    std::lock_guard lock(g_recordingMutex);
    if (g_recording) {
        setError("A recording is already running");
        return false;
    }
    auto arguments = frames ? composedArguments(frames->width(), frames->height(), outputPath)
                            : grabbedArguments(display, region, outputPath);
    std::fprintf(stderr,
                 frames ? "[Screengrab] Recording %dx%d composed on the server\n"
                        : "[Screengrab] Recording %dx%d with x11grab: the server cannot compose "
                          "(no Composite extension), so the toolbar shows in the video\n",
                 frames ? frames->width() : region.width,
                 frames ? frames->height() : region.height);
    auto recording =
        std::make_unique<Recording>(std::move(frames), std::move(arguments), outputPath);
    if (!recording->start()) return false;
    g_recording = std::move(recording);
    g_recordingHeld = true;
    return true;
}

bool stopRecording() {
    std::lock_guard lock(g_recordingMutex);
    if (!g_recording) {
        setError("No recording is running");
        return false;
    }
    const bool complete = g_recording->stop();
    g_recording.reset();
    g_recordingHeld = false;
    return complete;
}

bool recordingHeld() {
    return g_recordingHeld.load();
}

int recordingState() {
    std::lock_guard lock(g_recordingMutex);
    if (!g_recording) return 0;
    const auto reason = g_recording->endReason();
    if (!reason) return 1;
    setError(*reason);
    return -1;
}

}  // namespace screengrab
