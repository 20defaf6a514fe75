#include "ffmpeg_check.h"

#include <QCoroSignal>
#include <QProcess>
#include <chrono>
#include <string>

#include "capture_exception.h"

namespace quorvel {
namespace {

void startVersionQuery(QProcess& process) {
    process.setProgram("ffmpeg");
    process.setArguments({"-version"});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

constexpr std::chrono::milliseconds kPollInterval{50};

bool succeeded(const QProcess& process) {
    return process.error() == QProcess::UnknownError &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

QCoro::Task<bool> FfmpegCheck::isAvailable() {
    QProcess process;
    startVersionQuery(process);
    process.start();
    // Until it has ended or failed to start; a failed start emits no finished
    // signal, so the state is looked at again every tick.
    while (process.state() != QProcess::NotRunning) {
        co_await qCoro(&process, &QProcess::finished, kPollInterval);
    }
    co_return succeeded(process);
}

void FfmpegCheck::require() {
    QProcess process;
    startVersionQuery(process);
    process.start();
    const bool ran = process.waitForStarted(-1) && process.waitForFinished(-1);
    if (ran && succeeded(process)) return;
    throw CaptureException(std::string("FFmpeg is not installed or not found in PATH.\n\n") +
                           "To install FFmpeg:\n" + "1. Download from " + kDownloadAddress + "\n" +
                           "2. Extract and add the bin folder to your PATH\n" +
                           "3. Restart Quorvel and try again");
}

}  // namespace quorvel
