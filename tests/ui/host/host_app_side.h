/*
 * A harness that joins a WindowManager and its QtWindowBackend to an in-process MessengerPair and
 * keeps the application's ends of the window events, stylus events and window manager channels.
 * Messages cross through a ManualTaskRunner, so nothing arrives until deliver() or call() drains
 * it. listen() subscribes to both event channels and records what arrives in order. call() invokes
 * a method and returns its value or error.
 */
#pragma once

#include <QCoreApplication>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/channels/event_channel.h"
#include "engine/channels/manual_task_runner.h"
#include "engine/channels/messenger_pair.h"
#include "engine/channels/method_channel.h"
#include "host/qt/qt_window_backend.h"
#include "host/window_manager.h"

namespace quorvel::host {

// The host's window manager on Qt with the application's end of its channels:
// what the application receives on the window and stylus events, and its calls.
class HostAppSide {
  public:
    struct Reply {
        std::optional<engine::EncodableValue> value;
        std::optional<engine::MethodError> error;
    };

    // Runs in the constructor body, after every member below has been built.
    HostAppSide() { windowManager.initialize(messengers.host(), backend); }
    // Cleanup runs before the members are destroyed in reverse order of declaration.
    ~HostAppSide() { windowManager.cleanup(); }

    void listen() {
        windowEvents.listen({.onEvent =
                                 [this](const engine::EncodableValue& event) {
                                     receivedWindowEvents.push_back(event);
                                 },
                             .onError = {},
                             .onDone = {}});
        stylusEvents.listen({.onEvent =
                                 [this](const engine::EncodableValue& event) {
                                     receivedStylusEvents.push_back(event);
                                 },
                             .onError = {},
                             .onDone = {}});
        // Delivers the subscriptions so the host knows someone listens before the test goes on.
        deliver();
    }

    // Lets Qt and the messenger deliver what is pending.
    void deliver() {
        QCoreApplication::processEvents();
        // Flushes deferred deletions so that windows destroyed by a test are reported in this same
        // call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Drained last, so that messages caused by the Qt events above go out too.
        runner.runAll();
    }

    Reply call(const std::string& method, const engine::EncodableValue& arguments = {}) {
        Reply reply;
        // The callbacks write into the local `reply`, so the host must answer within the runAll()
        // below, before call() returns.
        methods.invokeMethod(
            method, arguments,
            std::make_unique<engine::MethodResultFunctions>(
                [&](const engine::EncodableValue& value) { reply.value = value; },
                [&](const engine::MethodError& error) { reply.error = error; }, nullptr));
        runner.runAll();
        return reply;
    }

    // The events of one type, in order.
    std::vector<engine::EncodableValue> windowEventsOfType(const std::string& type) const {
        std::vector<engine::EncodableValue> found;
        for (const engine::EncodableValue& event : receivedWindowEvents) {
            // Expects every recorded window event to carry an "eventType" entry.
            if (*event.find("eventType") == engine::EncodableValue(type)) found.push_back(event);
        }
        return found;
    }

    // Declared first because the messenger pair is built on it; members are built in declaration
    // order.
    engine::ManualTaskRunner runner;
    engine::MessengerPair messengers{runner};
    WindowManager windowManager;
    // Built after windowManager, which it receives.
    QtWindowBackend backend{windowManager};
    // The three channels use the application's end of the pair, so they must follow `messengers`.
    engine::EventChannel windowEvents{messengers.application(), contract::channel::kWindowEvents};
    engine::EventChannel stylusEvents{messengers.application(), contract::channel::kStylusEvents};
    engine::MethodChannel methods{messengers.application(), contract::channel::kWindowManager};
    std::vector<engine::EncodableValue> receivedWindowEvents;
    std::vector<engine::EncodableValue> receivedStylusEvents;
};

}  // namespace quorvel::host
