#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstddef>
#include <string>

#include "e2e_support.h"

namespace e2e {

// The bundle's Quorvel (or another host of the bundle) on the given X server,
// killed when this object goes.
class QuorvelProcess {
  public:
    explicit QuorvelProcess(const QProcessEnvironment& environment,
                            const std::string& program = "Quorvel") {
        QProcessEnvironment xcb = environment;
        xcb.insert("QT_QPA_PLATFORM", "xcb");
        _process.setProcessEnvironment(xcb);
        _process.start(QString::fromStdString((kBundle / program).string()), {});
    }
    ~QuorvelProcess() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.kill();
        _process.waitForFinished();
    }
    QuorvelProcess(const QuorvelProcess&) = delete;
    QuorvelProcess& operator=(const QuorvelProcess&) = delete;

    bool waitForOutput(const std::string& text, std::size_t count = 1) {
        QDeadlineTimer deadline(kTimeoutMs);
        while (occurrences(_drain(), text) < count && !deadline.hasExpired()) {
            if (!_process.waitForReadyRead(100) && _process.state() == QProcess::NotRunning) break;
        }
        return occurrences(_drain(), text) >= count;
    }

    // The exit code, or -1 when it crashed or did not end in time.
    int waitForExit() {
        const bool ended = _process.waitForFinished(kTimeoutMs);
        _drain();
        if (!ended || _process.exitStatus() != QProcess::NormalExit) return -1;
        return _process.exitCode();
    }

    qint64 processId() const { return _process.processId(); }

    // Asks the process to end, as the session's end does (SIGTERM).
    void terminate() { _process.terminate(); }

    // Everything the process wrote so far; QProcess reads its pipe only inside a wait.
    const std::string& output() {
        if (_process.state() != QProcess::NotRunning) _process.waitForReadyRead(50);
        return _drain();
    }
    std::string errors() { return _process.readAllStandardError().toStdString(); }

    // To the process's standard input.
    void write(const std::string& text) {
        _process.write(text.data(), static_cast<qint64>(text.size()));
        _process.waitForBytesWritten(kTimeoutMs);
    }

  private:
    const std::string& _drain() {
        _stdout += _process.readAllStandardOutput().toStdString();
        return _stdout;
    }

    QProcess _process;
    std::string _stdout;
};

}  // namespace e2e
