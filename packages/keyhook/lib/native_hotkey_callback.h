#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "keyhook.h"

namespace quorvel {

// The function pointer handed to the keyhook library, which calls it on its
// worker thread. Each call queues the id to the event loop of the thread that
// made this object (the UI thread) and returns at once; the handler runs there.
// The library keeps one callback, so the newest object is the one that queues;
// a destroyed object queues nothing and its pending calls are dropped.
class NativeHotkeyCallback {
  public:
    using Handler = std::function<void(int32_t id)>;

    explicit NativeHotkeyCallback(Handler handler);
    ~NativeHotkeyCallback();
    NativeHotkeyCallback(const NativeHotkeyCallback&) = delete;
    NativeHotkeyCallback& operator=(const NativeHotkeyCallback&) = delete;

    hotkey_callback_t nativeFunction() const { return &NativeHotkeyCallback::_call; }

  private:
    static void _call(int32_t id);

    Handler _handler;
    // Queued calls are delivered to this object, so deleting it drops them.
    std::unique_ptr<QObject> _receiver;
};

}  // namespace quorvel
