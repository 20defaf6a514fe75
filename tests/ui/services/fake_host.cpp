/*
 * Plays the host side of the window manager method channel and the window event channel for tests.
 * Each incoming call is recorded in order and then answered by the handler registered for its
 * method through reply, fail or answer, or with an empty success when none is registered. The
 * event channel keeps the sink while the application listens and drops it on cancel, so window
 * events can only be sent in between. Free helpers build display and window-event maps and capture
 * stdout.
 */
#include "fake_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <utility>

namespace quorvel::testing {

using engine::EncodableMap;
using engine::EncodableValue;

FakeHost::FakeHost(engine::BinaryMessenger& messenger)
    : _methods(messenger, "app.quorvel/window_manager"),
      _windowEventChannel(messenger, "app.quorvel/window_events") {
    _methods.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            // Recorded before answering, so callsOf also counts calls that were answered with an
            // error.
            _calls.push_back(call);
            const auto found = _answers.find(call.method);
            if (found == _answers.end()) {
                result->success();
            } else {
                found->second(call, *result);
            }
        });
    _windowEventChannel.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(
        [this](const EncodableValue&,
               std::unique_ptr<engine::EventSink> events) -> std::optional<engine::MethodError> {
            _windowEvents = std::move(events);
            return std::nullopt;
        },
        [this](const EncodableValue&) -> std::optional<engine::MethodError> {
            _windowEvents.reset();
            return std::nullopt;
        }));
}

void FakeHost::reply(const std::string& method, EncodableValue value) {
    answer(method, [value](const engine::MethodCall&, engine::MethodResult& result) {
        result.success(value);
    });
}

void FakeHost::fail(const std::string& method, const std::string& code,
                    const std::string& message) {
    answer(method, [code, message](const engine::MethodCall&, engine::MethodResult& result) {
        result.error(code, message);
    });
}

void FakeHost::answer(const std::string& method, Answer answer) {
    // A later answer for the same method replaces the earlier one.
    _answers.insert_or_assign(method, std::move(answer));
}

void FakeHost::stopServing() {
    // With the handler cleared, later calls are neither recorded nor answered here.
    _methods.setMethodCallHandler({});
}

std::vector<engine::MethodCall> FakeHost::callsOf(const std::string& method) const {
    std::vector<engine::MethodCall> matching;
    for (const auto& call : _calls) {
        if (call.method == method) matching.push_back(call);
    }
    return matching;
}

bool FakeHost::sendWindowEvent(const EncodableValue& event) {
    // false when no one is listening on the event channel.
    if (!_windowEvents) return false;
    _windowEvents->success(event);
    return true;
}

void FakeHost::endWindowEvents() {
    if (_windowEvents) _windowEvents->endOfStream();
}

// Calls into the application and pumps events until any answer arrives; the result stays empty on
// an error or a not-implemented reply.
std::optional<EncodableValue> FakeHost::callApplication(const std::string& method,
                                                        const EncodableValue& arguments) {
    std::optional<EncodableValue> reply;
    bool answered = false;
    _methods.invokeMethod(
        method, arguments,
        std::make_unique<engine::MethodResultFunctions>(
            [&](const EncodableValue& value) {
                reply = value;
                answered = true;
            },
            [&](const engine::MethodError&) { answered = true; }, [&] { answered = true; }));
    processEventsUntil([&] { return answered; });
    return reply;
}

EncodableValue windowEvent(const std::string& type, std::int64_t hwnd, const std::string& title,
                           std::optional<Rect> dimensions) {
    // Class name, process and thread ids are fixed; dimensions are added only when given.
    EncodableMap event{
        {"eventType", type},
        {"hwnd", hwnd},
        {"className", "QuorvelWindow"},
        {"title", title},
        {"processId", std::int64_t{4242}},
        {"threadId", std::int64_t{77}},
    };
    if (dimensions) {
        event.insert_or_assign(
            "dimensions",
            EncodableMap{{"x", static_cast<std::int32_t>(dimensions->left)},
                         {"y", static_cast<std::int32_t>(dimensions->top)},
                         {"width", static_cast<std::int32_t>(dimensions->width())},
                         {"height", static_cast<std::int32_t>(dimensions->height())}});
    }
    return event;
}

// The work area matches the bounds except for 40 pixels less height, so 1080 becomes 1040; the
// device name ends in the handle's low hex digit, so 0x10002 gives 2.
EncodableValue displayMap(std::int64_t id, const Rect& bounds, double dpi, bool primary) {
    // Coordinates are truncated to int32.
    const auto whole = [](double value) { return static_cast<std::int32_t>(value); };
    return EncodableMap{
        {"id", id},
        {"boundsLeft", whole(bounds.left)},
        {"boundsTop", whole(bounds.top)},
        {"boundsWidth", whole(bounds.width())},
        {"boundsHeight", whole(bounds.height())},
        {"workAreaLeft", whole(bounds.left)},
        {"workAreaTop", whole(bounds.top)},
        {"workAreaWidth", whole(bounds.width())},
        {"workAreaHeight", whole(bounds.height()) - 40},
        {"dpiX", dpi},
        {"dpiY", dpi},
        {"isPrimary", primary},
        {"deviceName", "\\\\.\\DISPLAY" + std::to_string(id & 0xF)},
    };
}

// Captures everything body writes to stdout and returns it as one string.
std::string output(const std::function<void()>& body) {
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace quorvel::testing
