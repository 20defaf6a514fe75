#pragma once

// Running QCoro tasks to their end from a test, with the event loop turning.
#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "process_events_until.h"

namespace quorvel::testing {

// How a task ended.
template <typename T>
struct TaskOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> recordOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Runs the event loop until the task finishes, then hands back its result or raises
// its error. (QCoro's own waitFor never returns when the task raises.)
template <typename T>
T await(QCoro::Task<T>&& task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    const auto recording = recordOutcome(std::move(task), outcome);
    if (!processEventsUntil([&outcome] { return outcome->done; }, 20000)) {
        throw std::runtime_error("the task did not finish");
    }
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace quorvel::testing
