#pragma once

#include <QObject>
#include <functional>
#include <utility>

#include "base/stream.h"

namespace quorvel {

// A broadcast stream whose events reach the listeners from the event loop, after the
// code that added them has returned. Events still queued when the stream goes are dropped.
template <typename T>
class QueuedBroadcast {
  public:
    [[nodiscard]] Subscription listen(std::function<void(const T&)> onEvent) {
        return _stream.listen(std::move(onEvent));
    }

    void add(T event) {
        QMetaObject::invokeMethod(
            &_delivery, [this, event = std::move(event)] { _stream.add(event); },
            Qt::QueuedConnection);
    }

  private:
    Broadcast<T> _stream;
    // Queued deliveries are calls on this object, so they die with it; declared last
    // so that it goes before the stream does.
    QObject _delivery;
};

}  // namespace quorvel
