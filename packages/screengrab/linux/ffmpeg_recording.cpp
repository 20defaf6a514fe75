#include "ffmpeg_recording.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "thread_error.h"

extern char** environ;

namespace screengrab {
namespace {

using namespace std::chrono_literals;

// ffmpeg opens the display, then the output file; a failure of either ends it.
// Once the file is written the first frames follow within this time.
constexpr auto kOpenWait = 5s;
constexpr auto kFirstFramesWait = 200ms;
constexpr auto kFinishWait = 15s;  // ffmpeg encodes what it still holds and closes the file
constexpr auto kTerminateWait = 3s;
constexpr int kFrameRate = 30;
constexpr int kEndUnknown = -1;  // the process was reaped elsewhere

// A running ffmpeg: its process, the socket that is its standard input (a socket
// so that writing to an ffmpeg that has gone raises no SIGPIPE) and a memory file
// that collects what it writes to standard error.
struct Recorder {
    pid_t pid = -1;
    int input = -1;
    int log = -1;
    std::string path;
};

std::mutex g_recordingMutex;
std::optional<Recorder> g_recorder;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : _fd(fd) {}
    ~FileDescriptor() {
        if (_fd >= 0) close(_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return _fd; }
    int release() { return std::exchange(_fd, -1); }

  private:
    int _fd;
};

// ffmpeg's own words about its failure: the last line it wrote.
std::string lastLogLine(int log) {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t n; (n = pread(log, buffer, sizeof(buffer), offset)) > 0; offset += n) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

std::string describeExit(int status, int log) {
    if (status == kEndUnknown) return "ffmpeg ended, but how is unknown";
    std::string text = WIFEXITED(status)
                           ? "ffmpeg exited with code " + std::to_string(WEXITSTATUS(status))
                           : "ffmpeg ended by signal " + std::to_string(WTERMSIG(status));
    const std::string line = lastLogLine(log);
    return line.empty() ? text : text + ": " + line;
}

// The exit status once the process has ended within `limit`.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return kEndUnknown;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

// The file's identity and last change, to see ffmpeg open (and truncate) it.
std::optional<std::tuple<ino_t, time_t, long>> fileStamp(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::tuple{status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// Null when ffmpeg is recording: it has opened the output file and still runs
// (or is slow to say anything); else its exit status.
std::optional<int> earlyExit(const Recorder& recorder) {
    const auto before = fileStamp(recorder.path);
    const auto deadline = std::chrono::steady_clock::now() + kOpenWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto status = waitFor(recorder.pid, 20ms)) return status;
        if (fileStamp(recorder.path) != before) return waitFor(recorder.pid, kFirstFramesWait);
    }
    return std::nullopt;
}

std::vector<std::string> ffmpegArguments(const std::string& display, int x, int y, int width,
                                         int height, const std::string& path) {
    return {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-f", "x11grab",
            "-framerate", std::to_string(kFrameRate), "-video_size",
            std::to_string(width) + "x" + std::to_string(height), "-i",
            display + "+" + std::to_string(x) + "," + std::to_string(y), "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4", "-y",
            // The file: protocol keeps a path that starts with "-" or names a
            // protocol ("http:", "pipe:") a plain file name.
            "file:" + path};
}

std::optional<Recorder> spawnFfmpeg(const std::vector<std::string>& arguments,
                                    const std::string& path) {
    int input[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        setError("Cannot make a pipe for ffmpeg");
        return std::nullopt;
    }
    FileDescriptor ours(input[0]);
    FileDescriptor theirs(input[1]);
    FileDescriptor log(memfd_create("ffmpeg-log", MFD_CLOEXEC));
    if (log.get() < 0) {
        setError("Cannot make a log file for ffmpeg");
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log.get(), STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failure = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        setError("Cannot start ffmpeg: " + std::string(strerror(failure)));
        return std::nullopt;
    }
    return Recorder{pid, ours.release(), log.release(), path};
}

void closeRecorder(const Recorder& recorder) {
    close(recorder.input);
    close(recorder.log);
}

// Asks ffmpeg to finish ("q" on its input), then insists.
int finish(const Recorder& recorder) {
    send(recorder.input, "q", 1, MSG_NOSIGNAL);
    if (const auto status = waitFor(recorder.pid, kFinishWait)) return *status;
    kill(recorder.pid, SIGTERM);
    if (const auto status = waitFor(recorder.pid, kTerminateWait)) return *status;
    kill(recorder.pid, SIGKILL);
    int status = 0;
    return waitpid(recorder.pid, &status, 0) == recorder.pid ? status : kEndUnknown;
}

}  // namespace

bool startRecording(int x, int y, int width, int height, const std::string& outputPath) {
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
    if (g_recorder) {
        setError("A recording is already running");
        return false;
    }
    auto recorder =
        spawnFfmpeg(ffmpegArguments(display, x, y, width, height, outputPath), outputPath);
    if (!recorder) return false;
    if (const auto status = earlyExit(*recorder)) {
        setError(describeExit(*status, recorder->log));
        closeRecorder(*recorder);
        return false;
    }
    g_recorder = std::move(recorder);
    return true;
}

bool stopRecording() {
    std::lock_guard lock(g_recordingMutex);
    if (!g_recorder) {
        setError("No recording is running");
        return false;
    }
    const Recorder recorder = *std::exchange(g_recorder, std::nullopt);
    const int status = finish(recorder);
    const bool complete = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!complete) setError(describeExit(status, recorder.log));
    closeRecorder(recorder);
    return complete;
}

int recordingState() {
    std::lock_guard lock(g_recordingMutex);
    if (!g_recorder) return 0;
    // WNOWAIT leaves the ended recorder for stopRecording to collect and describe.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(g_recorder->pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
            0 &&
        info.si_pid == g_recorder->pid) {
        setError("The recorder ended by itself");
        return -1;
    }
    return 1;
}

}  // namespace screengrab
