#include "host/quit_on_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace quorvel::host {

namespace {

constexpr std::array kQuitSignals{SIGINT, SIGTERM, SIGHUP};

// A signal handler may only write to a pipe; the event loop reads the other end.
std::array<int, 2> signalPipe{-1, -1};

void onQuitSignal(int) {
    const int savedErrno = errno;  // the interrupted code may be about to read it
    const char byte = 1;
    if (::write(signalPipe[1], &byte, 1) < 0) {
        // The pipe is full: a quit is already pending.
    }
    errno = savedErrno;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

void quitInOrder(int exitCode) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); },
        Qt::QueuedConnection);
}

QuitOnSignals::QuitOnSignals() {
    if (::pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "signal pipe");
    }
    _notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        quitInOrder(0);
    });
    setHandler(onQuitSignal);
}

QuitOnSignals::~QuitOnSignals() {
    setHandler(SIG_DFL);
    _notifier.reset();
    for (int& fd : signalPipe) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace quorvel::host
