#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "utils/callback_list.h"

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
    Broadcast() : _listeners(std::make_shared<CallbackList<const T&>>()) {}
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    [[nodiscard]] Subscription listen(std::function<void(const T&)> onEvent) {
        const ListenerToken token = _listeners->add(std::move(onEvent));
        std::weak_ptr<CallbackList<const T&>> weak = _listeners;
        return Subscription([weak, token] {
            if (auto listeners = weak.lock()) listeners->remove(token);
        });
    }

    void add(const T& event) const {
        auto keepAlive = _listeners;  // a listener may destroy the stream's owner
        keepAlive->call(event);
    }

    bool hasListeners() const { return !_listeners->empty(); }

private:
    std::shared_ptr<CallbackList<const T&>> _listeners;
};

}  // namespace quorvel
