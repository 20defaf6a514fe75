#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "base/dynamic_library.h"
#include "base/stream.h"
#include "display_changed_event.h"
#include "native_display_callback.h"
#include "screenroster_bindings.h"

namespace quorvel {

// The application's side of the screenroster library: one per process, used on
// the UI thread. Each display change of the library becomes one
// DisplayChangedEvent on `events`, delivered on the UI loop.
class Screenroster {
  public:
    // Made on first use; the thread that first asks is the UI thread.
    static Screenroster& instance();

    // Events added while nobody listens are lost.
    Broadcast<DisplayChangedEvent>& events() { return _events; }
    bool initialized() const { return _initialized; }

    // Once per process while it succeeds. Throws UnsupportedError when the library
    // or an export is missing, StateError when the library does not start; the
    // object then stays uninitialised and a later call retries.
    void init();
    // Stops the library and ends the stream for the rest of the process.
    void dispose();

    Screenroster(const Screenroster&) = delete;
    Screenroster& operator=(const Screenroster&) = delete;

  private:
    Screenroster() = default;

    const DynamicLibrary& _loadLibrary();
    void _onDisplayChanged(const std::vector<display_info_t>& records);

    Broadcast<DisplayChangedEvent> _events;
    std::unique_ptr<DynamicLibrary> _library;
    std::optional<ScreenrosterBindings> _bindings;
    std::unique_ptr<NativeDisplayCallback> _callback;
    QObject _uiContext;  // lives on the thread that made the instance
    bool _initialized = false;
};

}  // namespace quorvel
