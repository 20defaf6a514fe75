/*
 * Unit tests for three listener containers: CallbackList, Observable and Broadcast with its
 * Subscription handles. CallLog turns a name into a callback that appends that name, so a test can
 * compare the order of calls with a plain string vector. The tests fix the contract other code
 * relies on: tokens identify listeners, and a change made to the list during a pass has a fixed
 * effect on that pass and the next. They also cover copies, which are independent, notification
 * only on a real change, and a pass that stops or goes on when its owner is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/callback_list.h"
#include "base/stream.h"
#include "utils/observable.h"

namespace quorvel {
namespace {

// Records which listeners ran, by name.
struct CallLog {
    std::vector<std::string> calls;
    // The returned callback captures this, so the CallLog must outlive every list that holds it;
    // each call appends the captured name to calls.
    std::function<void()> recorder(std::string name) {
        return [this, name] { calls.push_back(name); };
    }
};

// Every issued token is nonzero and distinct, remove reports whether it found the token, and the
// listeners left keep the order they were added in.
TEST(CallbackListTest, RemovesByToken) {
    CallbackList<> list;
    CallLog log;
    const ListenerToken a = list.add(log.recorder("a"));
    const ListenerToken b = list.add(log.recorder("b"));
    list.add(log.recorder("c"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(list.remove(b));
    EXPECT_FALSE(list.remove(b));
    // Token 0 is never issued (the first check shows a real token differs from it), so removing it
    // finds nothing.
    EXPECT_FALSE(list.remove(0));
    list.call();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(list.size(), 2u);
}

TEST(CallbackListTest, ListenersChangingTheListDuringAPass) {
    // Each case: which listener changes the list, and who runs in this pass and the next.
    struct Case {
        const char* what;
        std::function<void(CallbackList<>&, CallLog&, std::vector<ListenerToken>&)> change;
        std::vector<std::string> firstPass;
        std::vector<std::string> secondPass;
    };
    // Read together, the cases show the rules of a pass: a listener removed before its turn is
    // skipped in that pass ("removes a later one"), one that already ran is not undone, an added
    // listener waits for the next pass, and clear ends the current pass at once.
    const std::vector<Case> cases = {
        {"removes itself",
         [](auto& list, auto&, auto& tokens) { list.remove(tokens[1]); },
         {"a", "b", "c"},
         {"a", "c"}},
        {"removes an earlier one",
         [](auto& list, auto&, auto& tokens) { list.remove(tokens[0]); },
         {"a", "b", "c"},
         {"b", "c"}},
        {"removes a later one",
         [](auto& list, auto&, auto& tokens) { list.remove(tokens[2]); },
         {"a", "b"},
         {"a", "b"}},
        {"adds one",
         [](auto& list, auto& log, auto&) { list.add(log.recorder("d")); },
         {"a", "b", "c"},
         {"a", "b", "c", "d"}},
        {"clears the list", [](auto& list, auto&, auto&) { list.clear(); }, {"a", "b"}, {}},
    };
    for (const Case& c : cases) {
        CallbackList<> list;
        CallLog log;
        std::vector<ListenerToken> tokens;
        // Guards the change so it happens in the first pass only; without it "adds one" would add
        // another d on every pass, and the second pass would not show the list exactly as the
        // first pass left it.
        bool changed = false;
        tokens.push_back(list.add(log.recorder("a")));
        tokens.push_back(list.add([&] {
            log.calls.push_back("b");
            // tokens already holds all three tokens here, because c is added before the first
            // call.
            if (!changed) c.change(list, log, tokens);
            changed = true;
        }));
        tokens.push_back(list.add(log.recorder("c")));
        list.call();
        EXPECT_EQ(log.calls, c.firstPass) << c.what;
        log.calls.clear();
        list.call();
        EXPECT_EQ(log.calls, c.secondPass) << c.what;
    }
}

// call forwards its arguments unchanged to each listener in insertion order, so (7, "x") gives
// "x7" and then "7x".
TEST(CallbackListTest, PassesArgumentsToEveryListener) {
    CallbackList<int, const std::string&> list;
    std::vector<std::string> seen;
    list.add([&](int n, const std::string& s) { seen.push_back(s + std::to_string(n)); });
    list.add([&](int n, const std::string& s) { seen.push_back(std::to_string(n) + s); });
    list.call(7, "x");
    EXPECT_EQ(seen, (std::vector<std::string>{"x7", "7x"}));
}

TEST(CallbackListTest, CopiesAreIndependent) {
    CallbackList<> original;
    CallLog log;
    const ListenerToken token = original.add(log.recorder("a"));
    // The copy starts with the same listeners under the same tokens, which is why the original's
    // token can remove a listener from the copy.
    CallbackList<> copy = original;
    EXPECT_TRUE(copy.remove(token));
    copy.add(log.recorder("copy"));
    original.call();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a"}));
    // Adding to the copy did not disturb the original's token sequence: the original's next token
    // still names the original's listener.
    const ListenerToken next = original.add(log.recorder("b"));
    EXPECT_TRUE(original.remove(next));
    log.calls.clear();
    copy.call();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"copy"}));
}

// Listeners run after the new value is stored, since each one reads value(). Assigning 1 over the
// initial 1 stays silent, 2 notifies, a second 2 stays silent and set(3) notifies, which gives {2,
// 3}.
TEST(ObservableTest, NotifiesOnlyOnChangeForComparableValues) {
    Observable<int> value(1);
    std::vector<int> seen;
    value.addListener([&] { seen.push_back(value.value()); });
    value = 1;
    value = 2;
    value = 2;
    value.set(3);
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));

    Observable<std::optional<std::string>> text;
    int notifications = 0;
    text.addListener([&] { ++notifications; });
    // A default-constructed optional is already nullopt, so this stays silent; only the first "id"
    // differs from the value before it, hence one notification.
    text = std::nullopt;
    text = std::string("id");
    text = std::string("id");
    EXPECT_EQ(notifications, 1);
}

TEST(ObservableTest, AlwaysNotifiesForValuesWithoutEquality) {
    // Options has no operator==, so every assignment notifies, even one that writes back the same
    // value.
    struct Options {
        int width = 4;
    };
    Observable<Options> options;
    int notifications = 0;
    options.addListener([&] { ++notifications; });
    options = Options{};
    options = options.value();
    EXPECT_EQ(notifications, 2);
}

TEST(ObservableTest, RemovedListenerIsNotCalled) {
    Observable<int> value;
    int first = 0;
    int second = 0;
    const ListenerToken token = value.addListener([&] { ++first; });
    value.addListener([&] { ++second; });
    EXPECT_TRUE(value.removeListener(token));
    value = 5;
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(value.hasListeners());
}

TEST(ObservableTest, ListenerMayDestroyTheObservable) {
    auto value = std::make_unique<Observable<int>>(0);
    int later = 0;
    // This listener destroys the Observable during its own notification; the test requires that
    // the pass stops and reads nothing more from the freed object.
    value->addListener([&] { value.reset(); });
    // Would read the destroyed observable if the pass went on.
    value->addListener([&] { later = value->value(); });
    value->set(1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(later, 0);
}

// A subscription ends when it goes out of scope or is cancelled. Cancelling twice is allowed, and
// neither 2 nor 3 reaches a listener.
TEST(BroadcastTest, SubscriptionEndsOnDestructionAndCancel) {
    Broadcast<int> stream;
    std::vector<int> seen;
    {
        Subscription subscription = stream.listen([&](int v) { seen.push_back(v); });
        EXPECT_TRUE(subscription.active());
        stream.add(1);
    }
    stream.add(2);
    EXPECT_FALSE(stream.hasListeners());

    Subscription cancelled = stream.listen([&](int v) { seen.push_back(v * 10); });
    cancelled.cancel();
    cancelled.cancel();
    EXPECT_FALSE(cancelled.active());
    stream.add(3);
    EXPECT_EQ(seen, (std::vector<int>{1}));
}

// Moving hands over the registration, and assigning a new subscription over a live one ends the
// old one. So 1 reaches the first listener, and 2 reaches only the second as 200.
TEST(BroadcastTest, MovedSubscriptionKeepsListeningAndReplacedOneStops) {
    Broadcast<int> stream;
    std::vector<int> seen;
    Subscription first = stream.listen([&](int v) { seen.push_back(v); });
    Subscription moved = std::move(first);
    EXPECT_FALSE(first.active());  // NOLINT(bugprone-use-after-move): moved-from is inactive
    stream.add(1);
    moved = stream.listen([&](int v) { seen.push_back(v * 100); });
    stream.add(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 200}));
}

// The subscription may still report active after its stream is gone, and cancel must not touch the
// destroyed stream.
TEST(BroadcastTest, SubscriptionMayOutliveTheStream) {
    auto stream = std::make_unique<Broadcast<int>>();
    Subscription subscription = stream->listen([](int) {});
    stream.reset();
    EXPECT_TRUE(subscription.active());
    subscription.cancel();
    EXPECT_FALSE(subscription.active());
}

// Unlike Observable, a Broadcast whose owner destroys it mid-event still runs the listener after
// it: third runs after second resets the stream, and first runs even though it cancels itself.
TEST(BroadcastTest, ListenersMayCancelOrDestroyDuringAnEvent) {
    auto stream = std::make_unique<Broadcast<int>>();
    std::vector<std::string> calls;
    Subscription second;
    Subscription first = stream->listen([&](int) {
        calls.push_back("first");
        first.cancel();
    });
    second = stream->listen([&](int) {
        calls.push_back("second");
        stream.reset();
    });
    Subscription third = stream->listen([&](int) { calls.push_back("third"); });
    stream->add(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(stream, nullptr);
}

}  // namespace
}  // namespace quorvel
