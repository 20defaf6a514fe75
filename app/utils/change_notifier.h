#pragma once

#include "base/callback_list.h"

namespace quorvel {

// Base of objects whose listeners are told "something changed" and then read
// what they need from the object.
class ChangeNotifier {
  public:
    ChangeNotifier() = default;
    ChangeNotifier(const ChangeNotifier&) = delete;
    ChangeNotifier& operator=(const ChangeNotifier&) = delete;
    virtual ~ChangeNotifier() = default;

    ListenerToken addListener(std::function<void()> listener) {
        return _listeners.add(std::move(listener));
    }
    bool removeListener(ListenerToken token) { return _listeners.remove(token); }
    bool hasListeners() const { return !_listeners.empty(); }

  protected:
    void notifyListeners() const { _listeners.call(); }

  private:
    CallbackList<> _listeners;
};

}  // namespace quorvel
