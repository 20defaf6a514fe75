// The calling thread's last failure, as capture_get_error reports it.
#pragma once

#include <string>

namespace screengrab {

// Records the failure of the call that is about to return.
void setError(std::string text);
// Null while the thread has had no failure.
const char* lastError();

}  // namespace screengrab
