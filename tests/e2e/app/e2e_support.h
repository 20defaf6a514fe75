#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QThread>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// What the end-to-end tests of the running application share.
namespace e2e {

inline const std::filesystem::path kBundle = QUORVEL_BUNDLE_DIR;
inline constexpr int kTimeoutMs = 20000;
inline const QString kToolbar = "Quorvel Toolbar";

// Polls until the condition holds; false when the time runs out first.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = kTimeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    return true;
}

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace e2e
