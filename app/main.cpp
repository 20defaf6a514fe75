// The module's entry: it prepares the window manager service, starts system-wide
// mouse tracking, asks the host for the displays and then makes the root, which
// creates the toolbar and one overlay per display.

#include <QCoroTask>
#include <QTimer>
#include <exception>
#include <memory>

#include "application_environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/number_text.h"
#include "capture_worker.h"
#include "engine/qt/engine_context.h"
#include "ffmpeg_check.h"
#include "multiple_window_app.h"
#include "services/stylus_event_service.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"
#include "utils/png_encoder.h"
#include "windows/toolbar/toolbar_window.h"

namespace quorvel {

namespace {

const LogTag log("[Main]");

// What the module owns for the whole run; released in the engine's shut-down, in
// the reverse order of making.
struct Application {
    std::unique_ptr<WindowManagerService> windowService;
    std::unique_ptr<StylusEventService> stylusService;
    std::unique_ptr<ApplicationEnvironment> environment;
    std::unique_ptr<ApplicationWindowContents> contents;
    std::unique_ptr<MultipleWindowApp> root;

    void release() {
        root.reset();
        contents.reset();
        environment.reset();
        stylusService.reset();
        windowService.reset();
    }
};

Application application;

constexpr std::chrono::milliseconds kCapturePreparationDelay{1000};

void logDisplays(const std::vector<DisplayInfo>& displays) {
    log.line("Found " + std::to_string(displays.size()) + " display(s) for multi-display support");
    for (const auto& display : displays) {
        log.line("  - " + display.deviceName.value_or("null") + ": " +
                 std::to_string(static_cast<long long>(display.bounds.width())) + "x" +
                 std::to_string(static_cast<long long>(display.bounds.height())) + " @ " +
                 formatDouble(display.dpiX) + "dpi" + (display.isPrimary ? " [PRIMARY]" : ""));
    }
}

QCoro::Task<> start(engine::EngineContext& context) {
    try {
        application.windowService = std::make_unique<WindowManagerService>(*context.messenger);
        // Before any window exists, so that the host has a listener for the first one.
        application.windowService->startMonitoring();
        application.windowService->startCursorWatch();
        application.stylusService = std::make_unique<StylusEventService>(*context.messenger);
        const auto displays = co_await application.windowService->getDisplays();
        logDisplays(displays);

        if (!ToolbarWindow::loadIconFont(context.assetDirectory)) {
            log.line("Icon font not found in " + context.assetDirectory);
        }
        application.environment =
            std::make_unique<ApplicationEnvironment>(context, *application.windowService);
        application.contents = std::make_unique<ApplicationWindowContents>(
            context, *application.windowService, *application.stylusService);
        application.root = std::make_unique<MultipleWindowApp>(*application.environment,
                                                               *application.contents, displays);
        // Once the windows are up, so that it does not compete with them; then the
        // first screenshot costs what later ones do, and the first recording starts
        // without waiting for the FFmpeg check.
        QTimer::singleShot(kCapturePreparationDelay, [] {
            prepareCapture();
            PngEncoder::startThreads();
            FfmpegCheck::prepare();
        });
    } catch (const std::exception& error) {
        log.line("Start-up failed: " + quorvel::errorText(error));
        context.requestExit(1);
    }
}

}  // namespace

}  // namespace quorvel

extern "C" void quorvel_app_main(quorvel::engine::EngineContext* context) {
    context->onShutdown = [] { quorvel::application.release(); };
    // The start continues from the event loop once the host has answered.
    quorvel::detachTask(quorvel::start(*context), "Main", "the start-up");
}
