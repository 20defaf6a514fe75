#pragma once

#include <QProcess>
#include <QStringList>
#include <string>

#include "e2e_support.h"
#include "x_rig.h"

namespace e2e {

// A stacking_client on the rig (see stacking_client.cpp), ended when this goes.
class StackingClientProcess {
  public:
    StackingClientProcess(const XRig& rig, const QStringList& arguments) {
        _process.setProcessEnvironment(rig.environment());
        _process.start(QUORVEL_STACKING_CLIENT, arguments);
    }
    ~StackingClientProcess() {
        // Its input closing ends it.
        _process.closeWriteChannel();
        if (!_process.waitForFinished(kTimeoutMs)) _process.kill();
        _process.waitForFinished();
    }
    StackingClientProcess(const StackingClientProcess&) = delete;
    StackingClientProcess& operator=(const StackingClientProcess&) = delete;

    // Its window, once mapped; 0 when it never was.
    unsigned long window() {
        const std::string ready = "ready ";
        if (!eventually([this, &ready] { return output().find(ready) != std::string::npos; })) {
            return 0;
        }
        return std::stoul(_output.substr(_output.find(ready) + ready.size()));
    }

    // Everything it printed so far.
    const std::string& output() {
        if (_process.state() != QProcess::NotRunning) _process.waitForReadyRead(50);
        _output += _process.readAllStandardOutput().toStdString();
        return _output;
    }

    void say(const std::string& line) {
        _process.write((line + "\n").c_str());
        _process.waitForBytesWritten(kTimeoutMs);
    }

  private:
    QProcess _process;
    std::string _output;
};

}  // namespace e2e
