#pragma once

#include <functional>
#include <utility>

namespace quorvel {

// One undoable change: `execute` applies it, `undo` reverts it given the value
// from before the change.
template <typename T>
class Change {
  public:
    Change(std::function<void()> execute, T oldValue, std::function<void(const T&)> undo)
        : _execute(std::move(execute)), _oldValue(std::move(oldValue)), _undo(std::move(undo)) {}

    void execute() const { _execute(); }
    void undo() const { _undo(_oldValue); }
    const T& oldValue() const { return _oldValue; }

  private:
    std::function<void()> _execute;
    T _oldValue;
    std::function<void(const T&)> _undo;
};

}  // namespace quorvel
