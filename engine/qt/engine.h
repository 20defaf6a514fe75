#pragma once

#include <QLibrary>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/messenger_pair.h"
#include "engine/qt/engine_context.h"
#include "engine/qt/qt_task_runner.h"
#include "engine/qt/qt_window_facility.h"

class QApplication;

namespace quorvel::engine {

// What the host hands the engine: where the module and its assets are, and the
// entry's arguments.
struct ProjectDescription {
    // A relative folder is taken beside the executable.
    std::filesystem::path dataDirectory = "data";
    std::vector<std::string> arguments;  // UTF-8
};

// What a plugin gets to attach itself to the engine.
class PluginRegistrar {
  public:
    explicit PluginRegistrar(BinaryMessenger& messenger) : _messenger(messenger) {}
    BinaryMessenger& messenger() const { return _messenger; }

  private:
    BinaryMessenger& _messenger;
};

// The UI engine: the Qt application and its event loop, the link between the host
// and the module `app`, the module itself and the windows it creates.
class Engine {
  public:
    // Creates the QApplication, or joins the one already running (argc and argv
    // then go unused). argc must outlive the engine.
    Engine(int& argc, char** argv, ProjectDescription project);
    // Lets the application release what it holds, then destroys the windows still
    // open and the messenger, all before the QApplication goes.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The host's end of the link to the application.
    BinaryMessenger& messenger();
    PluginRegistrar registrarForPlugin(std::string_view pluginName);

    // Loads the module and posts the call of its entry to the event loop, so that
    // it runs once exec() runs, after whatever the host sets up in between. False,
    // with the reason on standard error, when the module or its entry is missing.
    bool run();
    // Runs the event loop until the application asks to exit; returns the code.
    int exec();

    const std::filesystem::path& dataDirectory() const { return _dataDirectory; }

  private:
    void _callEntry(decltype(&quorvel_app_main) entry);

    std::unique_ptr<QApplication> _ownApplication;
    std::filesystem::path _dataDirectory;
    QtTaskRunner _taskRunner;
    MessengerPair _messengers;
    QtWindowFacility _windows;
    EngineContext _context;
    QLibrary _module;
};

}  // namespace quorvel::engine
