#pragma once

#include <utility>

namespace quorvel {

// Runs its action when it goes out of scope, whichever way the scope is left (a
// return, an exception): for a clean-up that must follow every path, such as a
// native library's dispose after its init.
template <typename Action>
class ScopeExit {
  public:
    explicit ScopeExit(Action action) : _action(std::move(action)) {}
    ~ScopeExit() { _action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    Action _action;
};

}  // namespace quorvel
