/*
 * Wires the host's window channels onto one messenger: initialize builds a method channel served
 * by a WindowMethodDispatcher, plus three event streams, and cleanup releases them. The dispatcher
 * holds this object's registry and stylus drag state by reference, so both must stay put while it
 * lives.
 */
#include "host/window_manager.h"

#include "engine/host_contract.h"
#include "host/host_log.h"

namespace quorvel::host {

namespace {

const LogTag log("[WindowManager]");

}  // namespace

bool WindowManager::initialize(engine::BinaryMessenger& messenger, WindowBackend& backend) {
    // Readiness is keyed on the method channel, so after cleanup a later call builds everything
    // again.
    if (initialized()) return true;

    _windowEvents = std::make_unique<HostEventStream>(messenger, contract::channel::kWindowEvents);

    _methodChannel =
        std::make_unique<engine::MethodChannel>(messenger, contract::channel::kWindowManager);
    _dispatcher = std::make_unique<WindowMethodDispatcher>(backend, _registry, _stylusDrag);
    // The handler holds a raw dispatcher pointer, and the result is destroyed when the lambda
    // returns, so every dispatched method must answer before returning.
    _methodChannel->setMethodCallHandler(
        [dispatcher = _dispatcher.get()](const engine::MethodCall& call,
                                         std::unique_ptr<engine::MethodResult> result) {
            dispatcher->handle(call, *result);
        });
    log.line("Window control method channel created");

    _stylusEvents = std::make_unique<HostEventStream>(messenger, contract::channel::kStylusEvents);
    log.line("Stylus event channel created");

    _cursorWatchEvents = std::make_unique<HostEventStream>(
        messenger, contract::channel::kCursorWatchEvents,
        HostEventStream::LogLines{"[WindowManager] Cursorwatch event stream started",
                                  "[WindowManager] Cursorwatch event stream stopped"});
    log.line("Cursorwatch event channel created");
    return true;
}

void WindowManager::forgetDestroyedWindow(WindowHandle window) {
    // Checked before forgetting, because afterwards the window no longer matches the primary.
    if (_registry.primaryWindow() == window) {
        log.line("Cleared primary window HWND tracking");
    }
    const bool wasSecondary = _registry.isSecondary(window);
    _registry.forgetDestroyed(window);
    if (wasSecondary) {
        log.line("Removed secondary window from tracking (remaining: " +
                 std::to_string(_registry.secondaryWindows().size()) + ")");
    }
}

void WindowManager::cleanup() {
    log.line("Cleaning up...");
    _cursorWatchEvents.reset();
    _windowEvents.reset();
    // The method channel goes before the dispatcher so its handler can no longer reach a destroyed
    // dispatcher.
    _methodChannel.reset();
    _dispatcher.reset();
    _stylusEvents.reset();
    log.line("Cleanup completed");
}

}  // namespace quorvel::host
