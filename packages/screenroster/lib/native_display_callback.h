#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "screenroster.h"

namespace quorvel {

// The function pointer handed to the library. The library calls it on its worker
// thread with its own array, valid only during the call: each call copies the
// records and queues the copies to the receiver's thread without waiting for it.
// The library takes one callback, so one object is open at a time; opening
// another replaces it.
class NativeDisplayCallback {
  public:
    using Handler = std::function<void(const std::vector<display_info_t>&)>;

    // handler runs on the thread of receiver (the UI thread); receiver outlives this.
    NativeDisplayCallback(QObject* receiver, Handler handler);
    ~NativeDisplayCallback();
    NativeDisplayCallback(const NativeDisplayCallback&) = delete;
    NativeDisplayCallback& operator=(const NativeDisplayCallback&) = delete;

    display_callback_t nativeFunction() const { return &NativeDisplayCallback::_call; }
    // From then on the pointer queues nothing.
    void close();

  private:
    static void _call(const display_info_t* records, int32_t count);

    QObject* _receiver;
    Handler _handler;
};

}  // namespace quorvel
