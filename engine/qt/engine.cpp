/*
 * Engine creates or joins the QApplication, places the data directory beside the executable, and
 * fills the EngineContext the module receives. That context's messenger is the application's end
 * of a pair driven by the task runner. run() loads the module and posts its entry to the loop,
 * exec() runs the loop, and the destructor calls the application's onShutdown before destroying
 * the windows.
 */
#include "engine/qt/engine.h"

#include <QApplication>
#include <exception>
#include <string>
#include <utility>

#include "base/log.h"

namespace quorvel::engine {

namespace {

const LogTag log("[Engine]");

constexpr int kEntryFailedExitCode = 1;

std::unique_ptr<QApplication> makeApplicationUnlessRunning(int& argc, char** argv) {
    // Joining a running application leaves _ownApplication null, so the engine never deletes an
    // application it did not make.
    if (QCoreApplication::instance()) return nullptr;
    return std::make_unique<QApplication>(argc, argv);
}

std::filesystem::path besideExecutable(const std::filesystem::path& folder) {
    if (folder.is_absolute()) return folder;
    // For example, the default "data" with the executable in /opt/q/bin becomes /opt/q/bin/data.
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / folder;
}

void requestExit(int exitCode) {
    QCoreApplication::exit(exitCode);
}

}  // namespace

Engine::Engine(int& argc, char** argv, ProjectDescription project)
    : _ownApplication(makeApplicationUnlessRunning(argc, argv)),
      _dataDirectory(besideExecutable(project.dataDirectory)),
      _messengers(_taskRunner) {
    // The application decides when the process ends, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    _context.messenger = &_messengers.application();
    _context.arguments = std::move(project.arguments);
    _context.assetDirectory = (_dataDirectory / "assets").string();
    _context.windows = &_windows;
    _context.requestExit = requestExit;
}

Engine::~Engine() {
    // Exchanging clears onShutdown first, so it runs at most once.
    if (auto onShutdown = std::exchange(_context.onShutdown, {})) onShutdown();
    // Members are destroyed in reverse order, so the windows here and the messengers later both go
    // before _ownApplication, which is declared first.
    _windows.destroyAllWindows();
}

BinaryMessenger& Engine::messenger() {
    return _messengers.host();
}

PluginRegistrar Engine::registrarForPlugin(std::string_view) {
    return PluginRegistrar(_messengers.host());
}

bool Engine::run() {
    const std::filesystem::path modulePath = _dataDirectory / kAppModuleFileName;
    _module.setFileName(QString::fromStdString(modulePath.string()));
    // Unresolved symbols show up now, as a load failure, not later as a crash.
    _module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!_module.load()) {
        log.error("Could not load " + modulePath.string() + ": " +
                  _module.errorString().toStdString());
        return false;
    }
    auto* entry = reinterpret_cast<decltype(&quorvel_app_main)>(_module.resolve(kAppEntrySymbol));
    if (!entry) {
        log.error(modulePath.string() + " has no entry " + kAppEntrySymbol);
        return false;
    }
    _taskRunner.postTask([this, entry] { _callEntry(entry); });
    return true;
}

int Engine::exec() {
    return QApplication::exec();
}

void Engine::_callEntry(decltype(&quorvel_app_main) entry) {
    try {
        entry(&_context);
    } catch (const std::exception& error) {
        // An application that failed to start has no window to be ended from.
        log.error(std::string("The application entry failed: ") + error.what());
        // Exit code 1 ends the loop, so exec() returns it to the host.
        requestExit(kEntryFailedExitCode);
    }
}

}  // namespace quorvel::engine
