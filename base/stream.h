#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "base/callback_list.h"

namespace quorvel {

// Ends one listening to a stream when it is destroyed or cancelled.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto cancelFn = std::exchange(_cancel, {})) cancelFn();
    }
    bool active() const { return static_cast<bool>(_cancel); }

  private:
    std::function<void()> _cancel;
};

// A broadcast stream: every listener gets every event added after it listened.
// Subscriptions may outlive the stream; cancelling them then does nothing.
template <typename T>
class Broadcast {
  public:
    Broadcast()
        : _listeners(std::make_shared<CallbackList<const T&>>()),
          _doneListeners(std::make_shared<CallbackList<>>()) {}
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    // onDone, when given, runs once when the stream is closed.
    [[nodiscard]] Subscription listen(std::function<void(const T&)> onEvent,
                                      std::function<void()> onDone = {}) {
        const ListenerToken token = _listeners->add(std::move(onEvent));
        const ListenerToken doneToken = onDone ? _doneListeners->add(std::move(onDone)) : 0;
        std::weak_ptr<CallbackList<const T&>> weak = _listeners;
        std::weak_ptr<CallbackList<>> weakDone = _doneListeners;
        return Subscription([weak, weakDone, token, doneToken] {
            if (auto listeners = weak.lock()) listeners->remove(token);
            if (auto doneListeners = weakDone.lock()) doneListeners->remove(doneToken);
        });
    }

    // Dropped once the stream is closed.
    void add(const T& event) const {
        if (_closed) return;
        auto keepAlive = _listeners;  // a listener may destroy the stream's owner
        keepAlive->call(event);
    }

    // Ends the stream: every listener's onDone runs, and no event is delivered any more.
    void close() {
        if (_closed) return;
        _closed = true;
        // A done listener may destroy the stream's owner: touch only these copies after the call.
        auto listeners = _listeners;
        auto doneListeners = _doneListeners;
        doneListeners->call();
        listeners->clear();
        doneListeners->clear();
    }

    bool isClosed() const { return _closed; }
    bool hasListeners() const { return !_listeners->empty(); }

  private:
    std::shared_ptr<CallbackList<const T&>> _listeners;
    std::shared_ptr<CallbackList<>> _doneListeners;
    bool _closed = false;
};

}  // namespace quorvel
