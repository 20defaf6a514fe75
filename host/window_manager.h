#pragma once

#include <memory>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/method_channel.h"
#include "host/host_event_stream.h"
#include "host/window_backend.h"
#include "host/window_method_dispatcher.h"
#include "host/window_registry.h"

namespace quorvel::host {

// The host's window manager: the method channel through which the application
// steers its windows and the three event channels through which the host reports
// windows, pen samples and system-wide mouse events.
class WindowManager {
  public:
    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Creates the channels on the host's end of the messenger and serves the
    // method channel with `backend`, which must outlive the channels; a second
    // call changes nothing. True when the window manager is ready.
    bool initialize(engine::BinaryMessenger& messenger, WindowBackend& backend);
    // Releases the channels; the messenger may go after this.
    void cleanup();

    bool initialized() const { return _methodChannel != nullptr; }
    HostEventStream* windowEvents() const { return _windowEvents.get(); }
    HostEventStream* stylusEvents() const { return _stylusEvents.get(); }
    HostEventStream* cursorWatchEvents() const { return _cursorWatchEvents.get(); }
    WindowRegistry& registry() { return _registry; }
    // A window being destroyed leaves the tables, with the lines that say so.
    void forgetDestroyedWindow(WindowHandle window);
    StylusDrag& stylusDrag() { return _stylusDrag; }

  private:
    WindowRegistry _registry;
    StylusDrag _stylusDrag;
    std::unique_ptr<WindowMethodDispatcher> _dispatcher;
    std::unique_ptr<HostEventStream> _windowEvents;
    std::unique_ptr<engine::MethodChannel> _methodChannel;
    std::unique_ptr<HostEventStream> _stylusEvents;
    std::unique_ptr<HostEventStream> _cursorWatchEvents;
};

}  // namespace quorvel::host
