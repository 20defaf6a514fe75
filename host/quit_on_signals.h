#pragma once

#include <memory>

class QSocketNotifier;

namespace quorvel::host {

// The program's orderly way out, whatever asks for it: ends the Qt event loop
// with `exitCode`, so that the host shuts down as cleanly as when the application
// asks to exit. Safe from any thread once the QApplication runs.
void quitInOrder(int exitCode);

// Quits in order with exit code 0 on SIGINT, SIGTERM or SIGHUP. One at a time;
// make it after the QApplication.
class QuitOnSignals {
  public:
    QuitOnSignals();
    // Puts the default handlers back.
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  private:
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace quorvel::host
