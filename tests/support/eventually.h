// Polling for a condition that another thread or process makes true.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quorvel::testing {

// Polls until the condition holds; false when the time runs out first. A
// condition that costs much (a look at the screen, a process list) is polled less
// often. The default bound is long because a busy machine's X server can answer no
// client for seconds: a single look can outlast a short bound.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20),
                       std::chrono::milliseconds pollEvery = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(pollEvery);
    }
    return true;
}

// Repeats the action until the condition holds, giving each try a while to show:
// for an action whose first tries may be lost, as a chord pressed before a
// registration took effect (which nothing reports).
inline bool repeatUntil(const std::function<void()>& action, const std::function<bool()>& condition,
                        int tries = 25,
                        std::chrono::milliseconds eachTry = std::chrono::milliseconds(200)) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        action();
        if (eventually(condition, eachTry)) return true;
    }
    return false;
}

}  // namespace quorvel::testing
