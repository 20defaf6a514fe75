// The executable: starts the engine with the module in "data" beside it, sets up
// the window manager and runs the UI loop until the application asks to exit.
// Standard output and error are used as they are.

#include <iostream>
#include <utility>

#include "engine/qt/engine.h"
#include "host/command_line.h"
#include "host/plugin_registrant.h"
#include "host/qt/qt_window_backend.h"
#include "host/quit_on_signals.h"
#include "host/window_manager.h"
#include "host/x11_session.h"

namespace {

// Without the module there is nothing to show and nothing that could end the
// process, so it ends at once, and says that it failed.
constexpr int kEngineStartFailedExitCode = 1;
constexpr int kNoDisplayExitCode = 1;

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvel;

    if (const auto line = host::preferX11OnWayland()) std::cout << *line << std::endl;
    if (const auto problem = host::x11DisplayProblem()) {
        std::cerr << *problem << std::endl;
        return kNoDisplayExitCode;
    }

    engine::ProjectDescription project;
    project.dataDirectory = "data";
    // Read before the QApplication takes its own options out of argv.
    project.arguments = host::commandLineArgumentsUtf8(argc, argv);

    engine::Engine engine(argc, argv, std::move(project));
    const host::QuitOnSignals quitOnSignals;
    host::registerPlugins(engine);

    const bool started = engine.run();
    if (!started) std::cerr << "Failed to start engine." << std::endl;

    host::WindowManager windowManager;
    host::QtWindowBackend windowBackend(windowManager);
    if (!windowManager.initialize(engine.messenger(), windowBackend)) {
        std::cerr << "Failed to initialize window manager" << std::endl;
    }

    const int exitCode = started ? engine.exec() : kEngineStartFailedExitCode;
    windowManager.cleanup();
    return exitCode;
}
