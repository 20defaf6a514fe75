#include "native_hotkey_callback.h"

#include <QMetaObject>
#include <mutex>
#include <utility>

namespace quorvel {
namespace {

// Guards `active` between the library's worker, which queues through it, and
// the UI thread, which replaces or destroys it.
std::mutex activeMutex;
NativeHotkeyCallback* active = nullptr;

}  // namespace

NativeHotkeyCallback::NativeHotkeyCallback(Handler handler)
    : _handler(std::move(handler)), _receiver(std::make_unique<QObject>()) {
    const std::lock_guard lock(activeMutex);
    active = this;
}

NativeHotkeyCallback::~NativeHotkeyCallback() {
    const std::lock_guard lock(activeMutex);
    if (active == this) active = nullptr;
}

void NativeHotkeyCallback::_call(int32_t id) {
    const std::lock_guard lock(activeMutex);
    if (!active) return;
    NativeHotkeyCallback* target = active;
    QMetaObject::invokeMethod(
        target->_receiver.get(), [target, id] { target->_handler(id); }, Qt::QueuedConnection);
}

}  // namespace quorvel
