#pragma once

#include <memory>

class QSocketNotifier;

namespace quorvel::host {

// Ends the Qt event loop with exit code 0 on SIGINT, SIGTERM or SIGHUP, so that
// the host shuts down as cleanly as when the application asks to exit. One at a
// time; make it after the QApplication.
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
