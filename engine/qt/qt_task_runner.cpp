#include "engine/qt/qt_task_runner.h"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <string>
#include <utility>

#include "base/log.h"

namespace quorvel::engine {

namespace {

const LogTag log("[Engine]");

// No exception may leave a Qt event handler: a failing task is reported and the
// loop goes on.
void runGuarded(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& error) {
        log.error(std::string("A UI task failed: ") + error.what());
    } catch (...) {
        log.error("A UI task failed with an unknown error");
    }
}

}  // namespace

QtTaskRunner::QtTaskRunner() : _receiver(std::make_unique<QObject>()) {}

QtTaskRunner::~QtTaskRunner() = default;

void QtTaskRunner::postTask(std::function<void()> task) {
    QMetaObject::invokeMethod(
        _receiver.get(), [task = std::move(task)] { runGuarded(task); }, Qt::QueuedConnection);
}

}  // namespace quorvel::engine
