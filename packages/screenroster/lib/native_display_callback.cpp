/*
 * Keeps the one open callback object in a mutex-guarded global, which the static function handed
 * to the library reads on every call to find the receiver and handler.
 */
#include "native_display_callback.h"

#include <mutex>
#include <utility>

namespace quorvel {

namespace {

std::mutex g_openMutex;
NativeDisplayCallback* g_open = nullptr;

}  // namespace

NativeDisplayCallback::NativeDisplayCallback(QObject* receiver, Handler handler)
    : _receiver(receiver), _handler(std::move(handler)) {
    std::lock_guard lock(g_openMutex);
    g_open = this;
}

NativeDisplayCallback::~NativeDisplayCallback() {
    close();
}

void NativeDisplayCallback::close() {
    std::lock_guard lock(g_openMutex);
    // Clears the slot only while it holds this object, so closing a replaced one leaves the newer
    // open.
    if (g_open == this) g_open = nullptr;
}

void NativeDisplayCallback::_call(const display_info_t* records, int32_t count) {
    std::vector<display_info_t> copies;
    // Copied before taking the lock, because the records are valid only during this call.
    if (records && count > 0) copies.assign(records, records + count);

    std::lock_guard lock(g_openMutex);
    if (!g_open) return;
    // The handler is captured by copy, so the queued call never touches this object.
    QMetaObject::invokeMethod(
        g_open->_receiver,
        [handler = g_open->_handler, copies = std::move(copies)] { handler(copies); },
        Qt::QueuedConnection);
}

}  // namespace quorvel
