#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture_result.h"

class QThreadPool;

namespace quorvel {

// The one thread the captures run on. The library keeps a frame buffer for each
// thread that captures, so one thread keeps one buffer, reused by every capture.
QThreadPool& captureThread();

// On the capture thread, what the first capture would do anyway: the library
// loaded, the windows' redirection begun and the frame buffer made, so that the
// first screenshot costs what later ones do. Failures are left to the capture that
// meets them.
void prepareCapture();

// How a capture on the worker ended: a result, an error text, or a failure to
// load the library that reaches the caller as it is.
struct CaptureWorkerOutcome {
    std::optional<CaptureResult> result;
    std::string error;
    std::exception_ptr loadFailure;
};

// One capture of the virtual screen without the listed windows, on the calling
// (worker) thread. It loads the library itself and shares nothing with the UI
// thread's binding: its own init, exclude list and dispose.
CaptureWorkerOutcome captureInWorker(std::vector<std::int64_t> excludedHwnds);

// The same capture handed to `use` over the library's own frame, with no copy of
// the picture; `use` must not keep it. Raises what Screengrab::captureAsync
// raises, and what `use` raises.
void useCaptureInWorker(std::vector<std::int64_t> excludedHwnds,
                        const std::function<void(const CaptureResult&)>& use);

}  // namespace quorvel
