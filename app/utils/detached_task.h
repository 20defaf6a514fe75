#pragma once

#include <QCoroTask>
#include <exception>
#include <string>
#include <utility>

namespace quorvel {

// Logs what escaped a task nobody awaits: "[<owner>] Unhandled error in <what>: <text>".
void logDetachedTaskError(const std::string& owner, const std::string& what,
                          const std::exception_ptr& error);

namespace detail {

template <typename T>
QCoro::Task<> awaitLoggingErrors(QCoro::Task<T> task, std::string owner, std::string what) {
    try {
        co_await task;
    } catch (...) {
        logDetachedTaskError(owner, what, std::current_exception());
    }
}

}  // namespace detail

// Lets a started task run on without anyone awaiting it. An exception that escapes
// it is logged under `owner` (the log tag of the caller) and `what` (the task),
// where it would otherwise be dropped without a trace. Tasks start eagerly, so the
// work up to its first suspension has already run when this returns.
template <typename T>
void detachTask(QCoro::Task<T> task, std::string owner, std::string what) {
    // The wrapper keeps the task alive until it ends; its own frame frees itself then.
    static_cast<void>(
        detail::awaitLoggingErrors(std::move(task), std::move(owner), std::move(what)));
}

}  // namespace quorvel
