/*
 * Runs one screen capture on a dedicated single-thread pool, each time opening the library,
 * initialising it, capturing with an exclude list and disposing it. captureWith does that sequence
 * and hands the frame to a callback. captureInWorker copies the frame into the outcome,
 * useCaptureInWorker lends a view of it to the caller's function, and prepareCapture discards it
 * just to warm the thread. Load failures travel as an exception_ptr and capture failures as text.
 */
#include "capture_worker.h"

#include <QThreadPool>

#include "base/errors.h"
#include "base/scope_exit.h"
#include "capture_exception.h"
#include "native_exclude_list.h"
#include "native_frame.h"
#include "screengrab_bindings.h"

namespace quorvel {
namespace {

// Loads the library, captures and hands the frame to `use` (which sets the
// outcome's result or consumes the frame); `use` may raise.
CaptureWorkerOutcome captureWith(const std::vector<std::int64_t>& excludedHwnds,
                                 const std::function<void(ScreengrabBindings&, const CaptureFrame*,
                                                          CaptureWorkerOutcome&)>& use) {
    CaptureWorkerOutcome outcome;
    std::optional<ScreengrabBindings> bindings;
    try {
        // A load or export failure is kept as it is rather than turned into text, so the caller
        // can rethrow its own type.
        bindings.emplace(ScreengrabBindings::openLibrary(
            "Could not load " + ScreengrabBindings::libraryFileName() + " in isolate"));
        // Every export it will call, looked up before the first call.
        bindings->requireExports(
            {"capture_init", "capture_frame_ex", "capture_dispose", "capture_get_error"});
    } catch (...) {
        outcome.loadFailure = std::current_exception();
        return outcome;
    }

    // A failed init returns before the dispose guard exists, so dispose is only called after a
    // successful init.
    if (bindings->capture_init() != 0) {
        outcome.error = "Failed to initialize: " + bindings->errorText();
        return outcome;
    }
    // Declared before the exclude list, so the list is freed first. Dispose then runs after `use`,
    // even when `use` raises something other than CaptureException.
    const ScopeExit disposeOnEveryWayOut([&] { bindings->capture_dispose(); });
    try {
        const NativeExcludeList excludeList(excludedHwnds);
        use(*bindings, bindings->capture_frame_ex(excludeList.get(), 0), outcome);
    } catch (const CaptureException& error) {
        outcome.error = error.message();
    }
    return outcome;
}

}  // namespace

QThreadPool& captureThread() {
    static QThreadPool* const pool = [] {
        auto* single = new QThreadPool;  // left to the end of the process, like its thread
        single->setMaxThreadCount(1);
        // No expiry, so the one thread is never replaced and the library's per-thread buffer
        // survives between captures.
        single->setExpiryTimeout(-1);
        return single;
    }();
    return *pool;
}

void prepareCapture() {
    captureThread().start([] {
        try {
            captureWith({}, [](auto&, auto*, auto&) {});
        } catch (...) {
            // Left to the capture that meets it.
        }
    });
}

CaptureWorkerOutcome captureInWorker(std::vector<std::int64_t> excludedHwnds) {
    try {
        return captureWith(
            excludedHwnds, [](ScreengrabBindings& bindings, const CaptureFrame* frame,
                              CaptureWorkerOutcome& outcome) {
                outcome.result =
                    takeFrame(bindings, frame, "Capture failed", "Capture returned null data");
            });
    } catch (const std::exception& error) {
        // Any std::exception that escapes captureWith, other than the load failure it returns,
        // becomes the outcome's text.
        CaptureWorkerOutcome outcome;
        outcome.error = errorText(error);
        return outcome;
    }
}

void useCaptureInWorker(std::vector<std::int64_t> excludedHwnds,
                        const std::function<void(const CaptureResult&)>& use) {
    bool captured = false;
    std::exception_ptr useFailure;  // reaches the caller as it is, whatever its type
    CaptureWorkerOutcome outcome = captureWith(
        excludedHwnds,
        [&](ScreengrabBindings& bindings, const CaptureFrame* frame, CaptureWorkerOutcome&) {
            const CaptureResult view =
                viewFrame(bindings, frame, "Capture failed", "Capture returned null data");
            captured = true;
            // Caught here, not in captureWith. There a CaptureException from `use` would become
            // text that, with `captured` already set, is never raised.
            try {
                use(view);
            } catch (...) {
                useFailure = std::current_exception();
            }
        });
    // Order: the load failure first, then what `use` raised, then a capture that never reached
    // `use` (a failed init or a bad frame), raised as its text.
    if (outcome.loadFailure) std::rethrow_exception(outcome.loadFailure);
    if (useFailure) std::rethrow_exception(useFailure);
    if (!captured) throw CaptureException(outcome.error);
}

}  // namespace quorvel
