#pragma once

#include <QCoreApplication>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace quorvel {

// A result that arrives later, from a callback, and that one coroutine awaits.
// Copies share the result. The first completion or failure counts; later ones are
// ignored. The waiting coroutine resumes from the event loop, never inside the
// callback that completed it, so the callback's own state is left alone.
template <typename T>
class Completer {
  public:
    Completer() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->value.has_value() || _state->error; }

    void complete(T value) {
        if (isCompleted()) return;
        _state->value = std::move(value);
        _resumeWaiter();
    }

    void fail(std::exception_ptr error) {
        if (isCompleted()) return;
        _state->error = std::move(error);
        _resumeWaiter();
    }

    auto operator co_await() const { return Awaiter{_state}; }

  private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    struct Awaiter {
        std::shared_ptr<State> state;

        bool await_ready() const noexcept { return state->value.has_value() || state->error; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
        T await_resume() {
            if (state->error) std::rethrow_exception(state->error);
            return std::move(*state->value);
        }
    };

    void _resumeWaiter() {
        const auto waiter = std::exchange(_state->waiter, {});
        if (!waiter) return;
        auto* application = QCoreApplication::instance();
        if (!application) {
            waiter.resume();
            return;
        }
        QMetaObject::invokeMethod(
            application, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> _state;
};

}  // namespace quorvel
