#include "host/host_run.h"

#include <utility>

#include "base/log.h"
#include "engine/qt/engine.h"
#include "host/command_line.h"
#include "host/plugin_registrant.h"
#include "host/qt/qt_window_backend.h"
#include "host/quit_on_signals.h"
#include "host/window_manager.h"
#include "host/x11_display_loss.h"
#include "host/x11_session.h"

namespace quorvel::host {
namespace {

// Without the module there is nothing to show and nothing that could end the
// process, so it ends at once, and says that it failed.
constexpr int kEngineStartFailedExitCode = 1;
constexpr int kNoDisplayExitCode = 1;

}  // namespace

int runHost(int argc, char** argv, const std::function<void()>& beforeLoop) {
    if (const auto line = preferX11OnWayland()) logLine(*line);
    preferImagesOverTheConnection();
    if (const auto problem = x11DisplayProblem()) {
        logError(*problem);
        return kNoDisplayExitCode;
    }

    engine::ProjectDescription project;
    project.dataDirectory = "data";
    // Read before the QApplication takes its own options out of argv.
    project.arguments = commandLineArgumentsUtf8(argc, argv);

    engine::Engine engine(argc, argv, std::move(project));
    const QuitOnSignals quitOnSignals;
    quitInOrderOnX11DisplayLoss();
    registerPlugins(engine);

    const bool started = engine.run();
    if (!started) logError("Failed to start engine.");

    WindowManager windowManager;
    QtWindowBackend windowBackend(windowManager);
    if (!windowManager.initialize(engine.messenger(), windowBackend)) {
        logError("Failed to initialize window manager");
    }

    if (beforeLoop) beforeLoop();
    const int exitCode = started ? engine.exec() : kEngineStartFailedExitCode;
    windowManager.cleanup();
    return exitCode;
}

}  // namespace quorvel::host
