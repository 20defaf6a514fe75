// Polling for a condition that the Qt event loop of the test program makes true.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace quorvel::testing {

// Runs the event loop until `done` holds or the deadline passes; whether it holds.
inline bool processEventsUntil(const std::function<bool()>& done, int deadlineMs = 5000) {
    QDeadlineTimer deadline(deadlineMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

}  // namespace quorvel::testing
