/*
 * Tests QtTaskRunner, which queues tasks to run later on the Qt event loop of the application
 * thread. Each test posts closures and then pumps the loop with processEventsUntil until the
 * expected effects show. Together they check first-in first-out order, posting from another
 * thread, that destroying the runner drops tasks still queued, and that an exception in one task
 * is printed on stderr without stopping the next.
 */
#include "engine/qt/qt_task_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <stdexcept>
#include <thread>
#include <vector>

#include "process_events_until.h"

namespace quorvel::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using quorvel::testing::processEventsUntil;

TEST(QtTaskRunnerTest, RunsTasksOnTheLoopInPostingOrder) {
    QtTaskRunner runner;
    std::vector<int> ran;
    runner.postTask([&] {
        ran.push_back(1);
        // A task posted by a task runs after those already queued.
        runner.postTask([&] { ran.push_back(4); });
    });
    runner.postTask([&] { ran.push_back(2); });
    runner.postTask([&] { ran.push_back(3); });
    // postTask only queues; nothing runs until the loop is pumped.
    EXPECT_TRUE(ran.empty()) << "a task ran inside postTask";

    ASSERT_TRUE(processEventsUntil([&] { return ran.size() == 4; }));
    EXPECT_THAT(ran, ElementsAre(1, 2, 3, 4));
}

TEST(QtTaskRunnerTest, TasksPostedFromAnotherThreadRunOnTheUiThreadInOrder) {
    QtTaskRunner runner;
    std::vector<int> ran;
    std::vector<QThread*> threads;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // `i` is captured by value because the loop variable changes; the vectors are shared
            // by reference.
            runner.postTask([&, i] {
                ran.push_back(i);
                threads.push_back(QThread::currentThread());
            });
        }
    });
    // Joining first means all 100 tasks are queued before the loop runs any of them.
    worker.join();

    ASSERT_TRUE(processEventsUntil([&] { return ran.size() == 100; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
    // Every task ran on the application's thread, though it was posted from the worker.
    for (QThread* thread : threads) EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(QtTaskRunnerTest, PendingTasksAreDroppedWithTheRunner) {
    bool ran = false;
    {
        QtTaskRunner runner;
        runner.postTask([&] { ran = true; });
    }
    // The runner is gone, so its queued task must not run when the loop gets its turn.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(QtTaskRunnerTest, AFailingTaskIsReportedAndTheLoopGoesOn) {
    QtTaskRunner runner;
    bool laterRan = false;
    runner.postTask([] { throw std::runtime_error("disk on fire"); });
    runner.postTask([&] { laterRan = true; });

    ::testing::internal::CaptureStderr();
    // The captured stderr is read before any expectation, so the capture always ends even if the
    // loop gives up.
    processEventsUntil([&] { return laterRan; });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(laterRan);
    EXPECT_THAT(errors, HasSubstr("disk on fire"));
}

}  // namespace
}  // namespace quorvel::engine
