#include "engine/qt/qt_task_runner.h"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <iostream>
#include <utility>

namespace quorvel::engine {

namespace {

// No exception may leave a Qt event handler: a failing task is reported and the
// loop goes on.
void runGuarded(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& error) {
        std::cerr << "[Engine] A UI task failed: " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "[Engine] A UI task failed with an unknown error" << std::endl;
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
