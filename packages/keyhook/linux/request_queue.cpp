#include "request_queue.h"

#include <fcntl.h>
#include <unistd.h>

namespace keyhook {

// A request is far smaller than PIPE_BUF, so a write or read moves it whole.
static_assert(sizeof(Request) == 16);

bool RequestQueue::open() {
    if (_fds[0] >= 0) return true;
    return pipe2(_fds, O_CLOEXEC | O_NONBLOCK) == 0;
}

bool RequestQueue::post(const Request& request) {
    return write(_fds[1], &request, sizeof request) == static_cast<ssize_t>(sizeof request);
}

bool RequestQueue::take(Request& request) {
    return read(_fds[0], &request, sizeof request) == static_cast<ssize_t>(sizeof request);
}

}  // namespace keyhook
