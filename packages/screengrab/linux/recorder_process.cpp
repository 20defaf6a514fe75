#include "recorder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>
#include <thread>

#include "thread_error.h"

extern char** environ;

namespace screengrab {
namespace {

using namespace std::chrono_literals;

constexpr auto kFinishWait = 15s;  // ffmpeg encodes what it still holds and closes the file
constexpr auto kTerminateWait = 3s;
constexpr int kEndUnknown = -1;     // the process was collected elsewhere
constexpr int kPipeSize = 1 << 20;  // what Linux allows any process
constexpr int kStalledMs = 10000;

// The program's path as the shell would find it; searched before the fork, where
// the child may only make system calls.
std::string programPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// What the child does before it becomes ffmpeg, prepared by the parent.
struct ChildSetup {
    const char* program;
    char** argv;
    int input;
    int output;
    int log;
    int deathSignal;  // 0: none
    pid_t parent;
};

// Runs in the child on memory it shares with the parent: only system calls, as
// another thread may hold any lock.
int becomeRecorder(void* argument) {
    const ChildSetup& setup = *static_cast<const ChildSetup*>(argument);
    // The parent's handlers must not run here: signals go back to their defaults
    // (ignored ones stay ignored, as they would across a fork).
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
    }
    if (setup.deathSignal != 0) {
        prctl(PR_SET_PDEATHSIG, setup.deathSignal);
        if (getppid() != setup.parent) _exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(setup.input, STDIN_FILENO);
    dup2(setup.output, STDOUT_FILENO);
    dup2(setup.log, STDERR_FILENO);
    execve(setup.program, setup.argv, environ);
    _exit(127);
}

// The child shares this process's memory until it runs ffmpeg, and this thread
// waits until then: nothing is copied and no lock is taken. A fork copies the
// page tables of the whole program and holds every allocator lock meanwhile,
// which stalls the thread that composes the first frame. Signals are held back
// while the child shares the memory.
pid_t spawn(ChildSetup& setup) {
    constexpr std::size_t kChildStack = 64 * 1024;
    std::vector<unsigned char> stack(kChildStack);
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = clone(becomeRecorder, stack.data() + stack.size(),
                            CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
    const int failure = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = failure;
    return pid;
}

// Lines of ffmpeg's closing summary, which wrap or repeat the failure its
// earlier lines name ("Error initializing output stream 0:0 -- " after "...: No
// space left on device").
bool closesTheLog(std::string_view line) {
    static constexpr std::array<std::string_view, 7> kSummaries{
        "Conversion failed!",
        "Error initializing output stream",
        "Last message repeated",
        "Exiting normally",
        "Terminating thread with return code",
        "Task finished with error code",
        "Nothing was written into output file"};
    return std::any_of(kSummaries.begin(), kSummaries.end(), [&](std::string_view summary) {
        return line.find(summary) != std::string_view::npos;
    });
}

// The line of ffmpeg's log that names why it failed: its last line before the
// closing summary (the summary's last line when it wrote nothing else).
std::string causeIn(const std::string& log) {
    std::string cause;
    std::string last;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t begin = line.find_first_not_of(" \t\r");
        if (begin == std::string::npos) continue;
        line = line.substr(begin, line.find_last_not_of(" \t\r") + 1 - begin);
        if (!closesTheLog(line)) cause = line;
        last = std::move(line);
    }
    return cause.empty() ? last : cause;
}

}  // namespace

std::unique_ptr<RecorderProcess> RecorderProcess::start(const std::vector<std::string>& arguments,
                                                        Input input) {
    const std::string program = programPath(arguments.front());
    if (program.empty()) {
        setError("Cannot start ffmpeg: " + std::string(strerror(ENOENT)));
        return nullptr;
    }
    int ends[2];  // read, write
    if (pipe2(ends, O_CLOEXEC) != 0) {
        setError("Cannot make a pipe for ffmpeg");
        return nullptr;
    }
    // Frames are megabytes: a large pipe takes a good part of one per system call.
    fcntl(ends[1], F_SETPIPE_SZ, kPipeSize);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const int log = memfd_create("ffmpeg-log", MFD_CLOEXEC);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A signal finishes the file too, but a second one while ffmpeg writes its
    // index breaks it, and the end of a process with several threads can send the
    // parent's death signal once for each of them.
    ChildSetup setup{.program = program.c_str(),
                     .argv = argv.data(),
                     .input = ends[0],
                     .output = nothing,
                     .log = log,
                     .deathSignal = input == Input::commands ? SIGTERM : 0,
                     .parent = getpid()};
    const pid_t pid = log >= 0 && nothing >= 0 ? spawn(setup) : -1;
    const int failure = errno;
    close(ends[0]);
    if (nothing >= 0) close(nothing);
    if (pid < 0) {
        close(ends[1]);
        if (log >= 0) close(log);
        setError("Cannot start ffmpeg: " + std::string(strerror(failure)));
        return nullptr;
    }
    return std::unique_ptr<RecorderProcess>(new RecorderProcess(pid, ends[1], log));
}

RecorderProcess::~RecorderProcess() {
    if (_input >= 0) close(_input);
    close(_log);
    if (!_status) finish();
}

void RecorderProcess::command(char key) {
    const uint8_t byte = static_cast<uint8_t>(key);
    write(&byte, 1);
}

bool RecorderProcess::write(const uint8_t* data, std::size_t size) {
    // Writing to an ffmpeg that has gone raises SIGPIPE on this thread: it is held
    // back here and taken away unseen.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool written = true;
    while (written && size > 0) {
        const ssize_t count = ::write(_input, data, size);
        if (count > 0) {
            data += count;
            size -= static_cast<std::size_t>(count);
        } else if (errno == EAGAIN) {
            // A recorder that reads nothing for this long counts as ended: a stop
            // never waits on it for ever.
            pollfd output{_input, POLLOUT, 0};
            const int ready = poll(&output, 1, kStalledMs);
            _stalled = ready == 0;
            written = ready > 0 || (ready < 0 && errno == EINTR);
        } else {
            written = errno == EINTR;
        }
    }
    if (!written && errno == EPIPE) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

void RecorderProcess::closeInput() {
    if (_input < 0) return;
    close(_input);
    _input = -1;
}

std::optional<int> RecorderProcess::waitFor(std::chrono::milliseconds limit) {
    if (_status) return _status;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(_pid, &status, WNOHANG);
        if (ended == _pid) return _status = status;
        if (ended < 0 && errno != EINTR) return _status = kEndUnknown;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

int RecorderProcess::finish() {
    closeInput();
    if (!_status) kill(_pid, SIGCONT);
    if (const auto status = waitFor(kFinishWait)) return *status;
    kill(_pid, SIGTERM);
    if (const auto status = waitFor(kTerminateWait)) return *status;
    kill(_pid, SIGKILL);
    int status = 0;
    _status = waitpid(_pid, &status, 0) == _pid ? status : kEndUnknown;
    return *_status;
}

std::string RecorderProcess::describeExit(int status) const {
    if (status == kEndUnknown) return "ffmpeg ended, but how is unknown";
    std::string text = WIFEXITED(status)
                           ? "ffmpeg exited with code " + std::to_string(WEXITSTATUS(status))
                           : "ffmpeg ended by signal " + std::to_string(WTERMSIG(status));
    // Its own words: the line that names the cause.
    std::string log;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t n; (n = pread(_log, buffer, sizeof(buffer), offset)) > 0; offset += n) {
        log.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string line = causeIn(log);
    return line.empty() ? text : text + ": " + line;
}

}  // namespace screengrab
