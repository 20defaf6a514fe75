#include "host/window_manager.h"

#include <iostream>

namespace quorvel::host {

namespace {

void writeLine(const char* line) {
    std::cout << line << std::endl;
}

}  // namespace

bool WindowManager::initialize(engine::BinaryMessenger& messenger) {
    if (initialized()) return true;

    _windowEvents = std::make_unique<HostEventStream>(messenger, kWindowEventsChannel);

    _methodChannel = std::make_unique<engine::MethodChannel>(messenger, kWindowManagerChannel);
    // The methods arrive with the platform backends; until then every call is
    // answered as one the host does not know.
    _methodChannel->setMethodCallHandler(
        [](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->notImplemented();
        });
    writeLine("[WindowManager] Window control method channel created");

    _stylusEvents = std::make_unique<HostEventStream>(messenger, kStylusEventsChannel);
    writeLine("[WindowManager] Stylus event channel created");

    _cursorWatchEvents = std::make_unique<HostEventStream>(
        messenger, kCursorWatchEventsChannel,
        HostEventStream::LogLines{"[WindowManager] Cursorwatch event stream started",
                                  "[WindowManager] Cursorwatch event stream stopped"});
    writeLine("[WindowManager] Cursorwatch event channel created");
    return true;
}

void WindowManager::cleanup() {
    writeLine("[WindowManager] Cleaning up...");
    _cursorWatchEvents.reset();
    _windowEvents.reset();
    _methodChannel.reset();
    _stylusEvents.reset();
    writeLine("[WindowManager] Cleanup completed");
}

}  // namespace quorvel::host
