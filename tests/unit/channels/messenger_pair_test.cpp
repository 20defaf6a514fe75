/*
 * Tests MessengerPair's two linked messengers. A send on one side is posted to the shared
 * ManualTaskRunner and, when run, calls the other side's handler for that channel. Each reply is
 * posted as a further task, and a channel with no handler at delivery gets an empty reply. Only
 * the first reply counts, and tasks left after the pair is destroyed do nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/channels/manual_task_runner.h"
#include "engine/channels/messenger_pair.h"

namespace quorvel::engine {
namespace {

class MessengerPairTest : public testing::Test {
  protected:
    ManualTaskRunner runner;
    MessengerPair pair{runner};
};

TEST_F(MessengerPairTest, DeliversToTheOtherSideAsAPostedTaskInSendOrder) {
    std::vector<std::string> received;
    // Makes a handler that records the channel label and the message's first byte.
    auto record = [&received](const std::string& channel) {
        return [&received, channel](const ByteBuffer& message, const BinaryReply&) {
            received.push_back(channel + ":" + std::to_string(message.at(0)));
        };
    };
    pair.application().setMessageHandler("a", record("a"));
    pair.application().setMessageHandler("b", record("b"));
    // A handler on the sender's own side is never reached by its own sends.
    pair.host().setMessageHandler("a", record("host-a"));

    pair.host().send("a", {1});
    pair.host().send("b", {2});
    pair.host().send("a", {3});
    // Sends only post tasks, so nothing is delivered until the runner runs.
    EXPECT_TRUE(received.empty());

    runner.runAll();
    EXPECT_EQ(received, (std::vector<std::string>{"a:1", "b:2", "a:3"}));

    pair.application().send("a", {4});
    runner.runAll();
    // The application side's send on "a" reaches the host's handler for "a".
    EXPECT_EQ(received.back(), "host-a:4");
}

TEST_F(MessengerPairTest, RepliesArriveAsTheirOwnTaskNotInsideTheReplyCall) {
    pair.host().setMessageHandler(
        "echo", [](const ByteBuffer& message, BinaryReply reply) { reply(message); });
    std::optional<ByteBuffer> answer;
    pair.application().send("echo", {7, 8}, [&answer](const ByteBuffer& reply) { answer = reply; });

    // runOne runs a single queued task and returns whether there was one.
    ASSERT_TRUE(runner.runOne());  // the handler runs and replies
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(runner.runOne());  // the reply is delivered
    EXPECT_EQ(answer, (ByteBuffer{7, 8}));
}

TEST_F(MessengerPairTest, AnswersEmptyWhenNoHandlerIsThereAtDelivery) {
    std::vector<ByteBuffer> replies;
    auto collect = [&replies](const ByteBuffer& reply) { replies.push_back(reply); };
    bool handled = false;
    pair.host().setMessageHandler(
        "gone", [&handled](const ByteBuffer&, const BinaryReply&) { handled = true; });

    pair.application().send("never-set", {1}, collect);
    pair.application().send("gone", {1}, collect);
    // The handler is looked up at delivery, so removing it now makes the "gone" send get an empty
    // reply, just like the channel that never had a handler.
    pair.host().setMessageHandler("gone", {});  // removed after the send, before delivery
    runner.runAll();

    EXPECT_FALSE(handled);
    EXPECT_EQ(replies, (std::vector<ByteBuffer>{{}, {}}));
}

TEST_F(MessengerPairTest, IgnoresASecondReplyAndRepliesAfterTheHandlerReturned) {
    BinaryReply kept;
    pair.host().setMessageHandler(
        "late", [&kept](const ByteBuffer&, BinaryReply reply) { kept = std::move(reply); });
    std::vector<ByteBuffer> replies;
    pair.application().send("late", {1},
                            [&replies](const ByteBuffer& reply) { replies.push_back(reply); });
    runner.runAll();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(replies.empty());

    // A reply kept past the handler's return is still delivered, but only the first call produces
    // a reply.
    kept({9});
    kept({10});
    runner.runAll();
    EXPECT_EQ(replies, (std::vector<ByteBuffer>{{9}}));
}

TEST_F(MessengerPairTest, AHandlerMayRemoveItselfWhileItRuns) {
    int calls = 0;
    pair.host().setMessageHandler("once", [this, &calls](const ByteBuffer&, const BinaryReply&) {
        ++calls;
        // Clearing its own handler while running is allowed. The second message then finds no
        // handler.
        pair.host().setMessageHandler("once", {});
    });
    pair.application().send("once", {1});
    pair.application().send("once", {2});
    runner.runAll();
    EXPECT_EQ(calls, 1);
}

TEST(MessengerPairLifetimeTest, TasksLeftAfterThePairIsGoneDoNothing) {
    ManualTaskRunner runner;
    bool handled = false;
    bool replied = false;
    {
        MessengerPair pair(runner);
        pair.host().setMessageHandler("c", [&handled](const ByteBuffer&, BinaryReply reply) {
            handled = true;
            reply({1});
        });
        pair.application().send("c", {1}, [&replied](const ByteBuffer&) { replied = true; });
        // Runs the first delivery: the handler runs and posts its reply as a new task.
        runner.runOne();
        EXPECT_TRUE(handled);
        pair.application().send("c", {2});
    }
    handled = false;
    // Two tasks remain, the pending reply and the second delivery. Both run, but with the pair
    // gone neither the handler nor the reply callback is called.
    EXPECT_EQ(runner.runAll(), 2u);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(replied);
}

}  // namespace
}  // namespace quorvel::engine
