#pragma once

#include <QCoroTask>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/method_call.h"
#include "engine/channels/method_channel.h"
#include "engine/channels/stream_handler.h"
#include "models/geometry.h"

namespace quorvel::testing {

// The host's side of the window-manager channel and the window-event stream, with
// answers the test sets. Methods without a set answer reply null.
class FakeHost {
  public:
    using Answer = std::function<void(const engine::MethodCall&, engine::MethodResult&)>;

    explicit FakeHost(engine::BinaryMessenger& messenger);

    void reply(const std::string& method, engine::EncodableValue value);
    void fail(const std::string& method, const std::string& code, const std::string& message);
    void answer(const std::string& method, Answer answer);
    // Stops serving the channel, so calls answer "not implemented".
    void stopServing();

    const std::vector<engine::MethodCall>& calls() const { return _calls; }
    std::vector<engine::MethodCall> callsOf(const std::string& method) const;

    // False when the application does not listen.
    bool sendWindowEvent(const engine::EncodableValue& event);
    void endWindowEvents();
    bool hasWindowEventListener() const { return _windowEvents != nullptr; }

    // Calls the application on the window-manager channel; the reply, or none for an error.
    std::optional<engine::EncodableValue> callApplication(const std::string& method,
                                                          const engine::EncodableValue& arguments);

  private:
    std::map<std::string, Answer> _answers;
    std::vector<engine::MethodCall> _calls;
    std::unique_ptr<engine::EventSink> _windowEvents;
    engine::MethodChannel _methods;
    engine::EventChannel _windowEventChannel;
};

// A window event as the host sends it.
engine::EncodableValue windowEvent(const std::string& type, std::int64_t hwnd,
                                   const std::string& title,
                                   std::optional<Rect> dimensions = std::nullopt);

// One entry of the host's display list.
engine::EncodableValue displayMap(std::int64_t id, const Rect& bounds, double dpi,
                                  bool primary = false);

// Runs `body` and returns what it wrote to standard output.
std::string output(const std::function<void()>& body);

// Runs the event loop until `done` holds or the deadline passes.
bool processEventsUntil(const std::function<bool()>& done, int deadlineMs = 5000);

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
