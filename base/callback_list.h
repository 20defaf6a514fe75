#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel {

// Identifies one registration in a listener list; 0 is never handed out.
using ListenerToken = std::uint64_t;

// A list of callbacks that may be changed while it is being called: a callback
// added during a pass is first called on the next pass, one removed during a pass
// is not called any more, and every other callback of the pass is still called.
// Destroying the list during a pass ends the pass: the remaining callbacks
// would otherwise run for an owner that is gone.
template <typename... Args>
class CallbackList {
  public:
    using Callback = std::function<void(Args...)>;

    CallbackList() = default;
    // A copy registers the same callbacks under the same tokens, but is a list
    // of its own: removing from one leaves the other alone.
    CallbackList(const CallbackList& other) : _lastToken(other._lastToken) {
        _entries.reserve(other._entries.size());
        for (const auto& entry : other._entries)
            _entries.push_back(std::make_shared<Entry>(*entry));
    }
    CallbackList& operator=(const CallbackList& other) {
        if (this != &other) *this = CallbackList(other);
        return *this;
    }
    CallbackList(CallbackList&&) noexcept = default;
    CallbackList& operator=(CallbackList&& other) noexcept {
        if (this != &other) {
            clear();
            _entries = std::move(other._entries);
            _lastToken = other._lastToken;
        }
        return *this;
    }
    ~CallbackList() { clear(); }

    ListenerToken add(Callback callback) {
        const ListenerToken token = ++_lastToken;
        _entries.push_back(std::make_shared<Entry>(Entry{token, std::move(callback), true}));
        return token;
    }

    // Returns whether the token was registered.
    bool remove(ListenerToken token) {
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            if ((*it)->token == token) {
                (*it)->active = false;
                _entries.erase(it);
                return true;
            }
        }
        return false;
    }

    void clear() {
        for (auto& entry : _entries) entry->active = false;
        _entries.clear();
    }

    void call(Args... args) const {
        const auto pass = _entries;  // the entries as they stand when the pass starts
        for (const auto& entry : pass) {
            if (entry->active) entry->callback(args...);
        }
    }

    bool empty() const { return _entries.empty(); }
    std::size_t size() const { return _entries.size(); }

  private:
    struct Entry {
        ListenerToken token;
        Callback callback;
        bool active;
    };
    std::vector<std::shared_ptr<Entry>> _entries;
    ListenerToken _lastToken = 0;
};

}  // namespace quorvel
