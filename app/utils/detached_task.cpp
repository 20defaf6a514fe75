#include "utils/detached_task.h"

#include <exception>
#include <iostream>

#include "base/errors.h"

namespace quorvel {

void logDetachedTaskError(const std::string& owner, const std::string& what,
                          const std::exception_ptr& error) {
    std::string text = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& escaped) {
        text = errorText(escaped);
    } catch (...) {
    }
    std::cout << "[" << owner << "] Unhandled error in " << what << ": " << text << std::endl;
}

}  // namespace quorvel
