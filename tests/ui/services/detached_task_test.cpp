/*
 * Checks that detachTask reports what escapes a task no one awaits, as one stdout line with the
 * owner, the description and the kind of error, and prints nothing when the task ends normally.
 * Each task first waits on a 5 ms single-shot timer, so the failure surfaces from the event loop.
 */
#include "utils/detached_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "base/errors.h"
#include "fake_host.h"

namespace quorvel {
namespace {

using testing::output;
using testing::processEventsUntil;

QCoro::Task<int> failAfterAWait(std::function<void()> fail, bool* finished) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(5));
    co_await qCoro(timer).waitForTimeout();
    *finished = true;
    // finished was set just above, so the wait in the test ends even when this throws.
    fail();
    co_return 1;
}

TEST(DetachedTaskTest, WhatEscapesATaskNobodyAwaitsIsLoggedWithItsKind) {
    const struct {
        const char* name;
        std::function<void()> fail;
        const char* line;
    } cases[] = {
        {"state error", [] { throw StateError("gone"); },
         "[Owner] Unhandled error in the refresh: Bad state: gone\n"},
        {"plain error", [] { throw std::runtime_error("broken"); },
         "[Owner] Unhandled error in the refresh: broken\n"},
        {"not an exception", [] { throw 42; },
         "[Owner] Unhandled error in the refresh: unknown error\n"},
        {"no error", [] {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool finished = false;
        const std::string log = output([&] {
            // The task suspends first, so the error escapes from the event loop, long
            // after the caller has moved on.
            detachTask(failAfterAWait(c.fail, &finished), "Owner", "the refresh");
            processEventsUntil([&finished] { return finished; });
            // One more pass after the flag is set, so the line logged once the throw leaves the
            // task is in the captured output.
            QCoreApplication::processEvents();
        });
        EXPECT_TRUE(finished);
        if (c.line) {
            EXPECT_EQ(log, c.line);
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

}  // namespace
}  // namespace quorvel
