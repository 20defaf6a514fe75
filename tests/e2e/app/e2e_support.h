#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "eventually.h"

// What the end-to-end tests of the running application share.
namespace e2e {

inline const std::filesystem::path kBundle = QUORVEL_BUNDLE_DIR;
inline constexpr int kTimeoutMs = 20000;
inline const QString kToolbar = "Quorvel Toolbar";

// Polls every 100 ms, as each look asks the running program, its files or the X
// server, until the condition holds; false when the time runs out first.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = kTimeoutMs) {
    using std::chrono::milliseconds;
    return quorvel::testing::eventually(condition, milliseconds(timeoutMs), milliseconds(100));
}

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace e2e
