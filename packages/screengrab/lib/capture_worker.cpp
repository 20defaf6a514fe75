#include "capture_worker.h"

#include "base/errors.h"
#include "capture_exception.h"
#include "native_exclude_list.h"
#include "native_frame.h"
#include "screengrab_bindings.h"

namespace quorvel {

CaptureWorkerOutcome captureInWorker(std::vector<std::int64_t> excludedHwnds) {
    CaptureWorkerOutcome outcome;
    std::optional<ScreengrabBindings> bindings;
    try {
        bindings.emplace(ScreengrabBindings::openLibrary(
            "Could not load " + ScreengrabBindings::libraryFileName() + " in isolate"));
        // Every export it will call, looked up before the first call.
        bindings->requireExports(
            {"capture_init", "capture_frame_ex", "capture_dispose", "capture_get_error"});
    } catch (...) {
        outcome.loadFailure = std::current_exception();
        return outcome;
    }

    if (bindings->capture_init() != 0) {
        outcome.error = "Failed to initialize: " + bindings->errorText();
        return outcome;
    }
    try {
        const NativeExcludeList excludeList(excludedHwnds);
        outcome.result = takeFrame(*bindings, bindings->capture_frame_ex(excludeList.get(), 0),
                                   "Capture failed", "Capture returned null data");
    } catch (const CaptureException& error) {
        outcome.error = error.message();
    } catch (const std::exception& error) {
        outcome.error = errorText(error);
    }
    bindings->capture_dispose();
    return outcome;
}

}  // namespace quorvel
