// One ffmpeg process of a recording: its standard input is our pipe, what it writes to
// standard error is kept in memory for the line that says why it failed. No recorder
// outlives the program: one fed through its input completes the file and ends when
// the input closes, which the end of the program does; any other is told to finish
// when the thread that started it ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace screengrab {

class RecorderProcess {
  public:
    enum class Input { frames, commands };

    // Null when ffmpeg cannot be started (the thread's error text says why). With
    // `commands` the calling thread must live until the process has been collected.
    static std::unique_ptr<RecorderProcess> start(const std::vector<std::string>& arguments,
                                                  Input input);
    ~RecorderProcess();
    RecorderProcess(const RecorderProcess&) = delete;
    RecorderProcess& operator=(const RecorderProcess&) = delete;

    // False once ffmpeg reads no more (it ended, or it stalled).
    bool write(const uint8_t* data, std::size_t size);
    // Whether the last write failed because ffmpeg read nothing for so long that
    // it counts as ended, though it still runs.
    bool stalled() const { return _stalled; }
    // One key of ffmpeg's interactive commands ("q" finishes the file).
    void command(char key);
    // The end of the input: ffmpeg encodes what it holds and completes the file.
    void closeInput();
    // The exit status once it has ended within `limit`.
    std::optional<int> waitFor(std::chrono::milliseconds limit);
    // Waits for the end that closeInput or a command asked for (a stopped ffmpeg
    // is let go on, so that it can complete the file), then insists; returns the
    // exit status.
    int finish();
    // "ffmpeg exited with code 1: <the line of its log that names the cause>" and the like.
    std::string describeExit(int status) const;

  private:
    RecorderProcess(pid_t pid, int input, int log) : _pid(pid), _input(input), _log(log) {}

    pid_t _pid;
    int _input;
    int _log;
    std::optional<int> _status;
    bool _stalled = false;
};

}  // namespace screengrab
