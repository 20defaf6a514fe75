/*
 * Keeps each thread's last failure text; lastError returns null while it is empty.
 */
#include "thread_error.h"

#include <utility>

namespace screengrab {
namespace {

thread_local std::string tl_error;

}  // namespace

void setError(std::string text) {
    tl_error = std::move(text);
}

const char* lastError() {
    return tl_error.empty() ? nullptr : tl_error.c_str();
}

}  // namespace screengrab
