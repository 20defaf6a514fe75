// Requests from the exports to the worker, through a pipe whose reading end the
// worker watches beside its X connection. Each request is written whole, without
// blocking: a full pipe refuses it as a full message queue would.
#pragma once

#include <cstdint>

#include "worker_platform.h"

namespace keyhook {

struct Request {
    RequestKind kind;
    int32_t id;
    int32_t virtualKey;
    int32_t modifiers;
};

class RequestQueue {
  public:
    // Opens the pipe once; false when it cannot be made.
    bool open();
    bool post(const Request& request);
    int readFd() const { return _fds[0]; }
    // Reads what has arrived; false when nothing was waiting.
    bool take(Request& request);

  private:
    int _fds[2] = {-1, -1};
};

}  // namespace keyhook
