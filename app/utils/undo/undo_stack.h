#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "utils/undo/change.h"

namespace quorvel {

// Undo and redo history of change groups. The undo history keeps up to `limit`
// + 1 groups (201 with the usual limit of 200); the oldest group goes first.
template <typename T>
class ChangeStack {
  public:
    using Group = std::vector<Change<T>>;

    explicit ChangeStack(int limit = 200) : _limit(limit) {}

    int limit() const { return _limit; }
    bool canUndo() const { return !_undoGroups.empty(); }
    bool canRedo() const { return !_redoGroups.empty(); }
    std::size_t undoCount() const { return _undoGroups.size(); }
    std::size_t redoCount() const { return _redoGroups.size(); }

    // Applies the change and records it as a group of its own; clears the redo history.
    void add(Change<T> change) {
        change.execute();
        Group group;
        group.push_back(std::move(change));
        _undoGroups.push_back(std::move(group));
        _moveForward();
    }

    void undo() {
        if (_undoGroups.empty()) return;
        Group group = std::move(_undoGroups.back());
        _undoGroups.pop_back();
        for (const Change<T>& change : group) change.undo();
        _redoGroups.push_front(std::move(group));
    }

    // Reapplies the group undone last. Neither trims the undo history nor clears anything.
    void redo() {
        if (_redoGroups.empty()) return;
        Group group = std::move(_redoGroups.front());
        _redoGroups.pop_front();
        for (const Change<T>& change : group) change.execute();
        _undoGroups.push_back(std::move(group));
    }

  private:
    void _moveForward() {
        _redoGroups.clear();
        if (_undoGroups.size() > static_cast<std::size_t>(_limit) + 1) _undoGroups.pop_front();
    }

    int _limit;
    std::deque<Group> _undoGroups;  // oldest first
    std::deque<Group> _redoGroups;  // the group undone last first
};

}  // namespace quorvel
