#include "ffmpeg_check.h"

#include <QCoroSignal>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "capture_exception.h"

namespace quorvel {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

// The file the program search finds for "ffmpeg", told apart from another one put
// in its place (an update, a different folder first on the search path).
struct ProgramFile {
    std::filesystem::path path;
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    bool operator==(const ProgramFile&) const = default;
};

std::optional<ProgramFile> ffmpegFile() {
    const QString found = QStandardPaths::findExecutable("ffmpeg");
    if (found.isEmpty()) return std::nullopt;
    const QByteArray utf8 = found.toUtf8();
    const std::u8string name(reinterpret_cast<const char8_t*>(utf8.constData()),
                             static_cast<std::size_t>(utf8.size()));
    std::error_code error;
    ProgramFile file;
    file.path = std::filesystem::canonical(name, error);
    if (!error) file.modified = std::filesystem::last_write_time(file.path, error);
    if (!error) file.size = std::filesystem::file_size(file.path, error);
    if (error) return std::nullopt;
    return file;
}

std::mutex g_passedMutex;
std::optional<ProgramFile> g_passed;  // the last file that passed

bool passedAlready(const std::optional<ProgramFile>& file) {
    const std::lock_guard lock(g_passedMutex);
    return file && file == g_passed;
}

// The file as it was before it was run.
void remember(const std::optional<ProgramFile>& file, bool passed) {
    const std::lock_guard lock(g_passedMutex);
    g_passed = passed ? file : std::nullopt;
}

void startVersionQuery(QProcess& process) {
    process.setProgram("ffmpeg");
    process.setArguments({"-version"});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

bool succeeded(const QProcess& process) {
    return process.error() == QProcess::UnknownError &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool runsHere() {
    const auto file = ffmpegFile();
    if (passedAlready(file)) return true;
    QProcess process;
    startVersionQuery(process);
    process.start();
    const bool passed =
        process.waitForStarted(-1) && process.waitForFinished(-1) && succeeded(process);
    remember(file, passed);
    return passed;
}

}  // namespace

QCoro::Task<bool> FfmpegCheck::isAvailable() {
    const auto file = ffmpegFile();
    if (passedAlready(file)) co_return true;
    QProcess process;
    startVersionQuery(process);
    process.start();
    // Until it has ended or failed to start; a failed start emits no finished
    // signal, so the state is looked at again every tick.
    while (process.state() != QProcess::NotRunning) {
        co_await qCoro(&process, &QProcess::finished, kPollInterval);
    }
    const bool passed = succeeded(process);
    remember(file, passed);
    co_return passed;
}

void FfmpegCheck::require() {
    if (runsHere()) return;
    throw CaptureException(std::string("FFmpeg is not installed or not found in PATH.\n\n") +
                           "To install FFmpeg:\n" + "1. Download from " + kDownloadAddress + "\n" +
                           "2. Extract and add the bin folder to your PATH\n" +
                           "3. Restart Quorvel and try again");
}

QFuture<bool> FfmpegCheck::prepare() {
    return QtConcurrent::run(runsHere);
}

}  // namespace quorvel
