/*
 * Tests a ChangeStack through a Counter whose set() records a Change: an action writing the new
 * value, the value it replaces, and an action writing that old value back. The tests cover the cap
 * on how many changes stay undoable, the order in which redo reapplies undone changes, and how a
 * new change ends redo. They also check that undo and redo on an empty history change nothing.
 */
#include "utils/undo/undo_stack.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A document that is just a number; each change sets it.
struct Counter {
    int value = 0;
    ChangeStack<int> history;

    void set(int newValue) {
        // The tests rely on add() applying the new value at once. If it did not, undoing
        // everything in the first test would give 0, not 1. The old value is captured before that
        // happens, so undo restores what value held just before this set.
        history.add(Change<int>([this, newValue] { value = newValue; }, value,
                                [this](const int& old) { value = old; }));
    }
};

TEST(ChangeStack, KeepsTwoHundredAndOneGroups) {
    Counter counter;
    // With a limit of 200, the test expects 202 sets to leave 201 undoable changes; only the
    // oldest one drops out.
    EXPECT_EQ(counter.history.limit(), 200);
    for (int i = 1; i <= 202; ++i) counter.set(i);
    EXPECT_EQ(counter.history.undoCount(), 201u);

    while (counter.history.canUndo()) counter.history.undo();
    // The first change (0 to 1) fell out of the history.
    EXPECT_EQ(counter.value, 1);
    // Every undo becomes a redo, so the redo count matches the 201 undone changes.
    EXPECT_EQ(counter.history.redoCount(), 201u);
}

TEST(ChangeStack, RedoReappliesTheLastUndoneFirstAndANewChangeClearsIt) {
    Counter counter;
    counter.set(1);
    counter.set(2);
    counter.set(3);
    counter.history.undo();
    counter.history.undo();
    EXPECT_EQ(counter.value, 1);

    // Undo order was 3 then 2, so redo brings back 2 first; 3 is still waiting, which canRedo
    // confirms.
    counter.history.redo();
    EXPECT_EQ(counter.value, 2);
    EXPECT_TRUE(counter.history.canRedo());

    counter.set(7);
    EXPECT_FALSE(counter.history.canRedo());
    // There is nothing left to redo after set(7), so this call is a no-op and value stays 7.
    counter.history.redo();
    EXPECT_EQ(counter.value, 7);
}

TEST(ChangeStack, UndoAndRedoWithNothingToDoAreHarmless) {
    Counter counter;
    counter.history.undo();
    counter.history.redo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_FALSE(counter.history.canUndo());
    EXPECT_FALSE(counter.history.canRedo());
}

}  // namespace
}  // namespace quorvel
