/*
 * Turns an exception that escaped an unawaited task into one log line. Anything not derived from
 * std::exception keeps the text "unknown error".
 */
#include "utils/detached_task.h"

#include <exception>

#include "base/errors.h"
#include "base/log.h"

namespace quorvel {

void logDetachedTaskError(const std::string& owner, const std::string& what,
                          const std::exception_ptr& error) {
    std::string text = "unknown error";
    try {
        // Rethrowing is the only way to see what an exception_ptr holds.
        std::rethrow_exception(error);
    } catch (const std::exception& escaped) {
        text = errorText(escaped);
    } catch (...) {
    }
    // Under the caller's tag, which comes with the task.
    const std::string tag = "[" + owner + "]";
    LogTag(tag).line("Unhandled error in " + what + ": " + text);
}

}  // namespace quorvel
