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
#include "task_await.h"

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

}  // namespace quorvel::testing
