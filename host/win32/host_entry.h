#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/channels/binary_messenger.h"
#include "host/win32/host_windows.h"

namespace quorvel::host::win32 {

// What the UI engine is started with; relative paths are the engine's to resolve.
struct ProjectDescription {
    std::string assetsPath;
    std::string icuDataPath;
    std::string applicationModule;
    std::string entryPoint;  // empty: the engine's default entry
    std::vector<std::string> arguments;

    static ProjectDescription forDataFolder(const std::string& folder);
};

// The UI engine as the host's entry uses it.
class UiEngine {
  public:
    virtual ~UiEngine() = default;
    virtual engine::BinaryMessenger& messenger() = 0;
    // Starts the application: its entry is posted to the UI thread's message loop,
    // so it runs once the window manager listens. False when it cannot start.
    virtual bool run(const std::string& entryPoint) = 0;
};

struct HostEntryParts {
    // Null when the engine cannot be made.
    std::function<std::shared_ptr<UiEngine>(const ProjectDescription&)> createEngine;
    std::function<void(UiEngine&)> registerPlugins;
    EngineWindowClasses windowClasses;
};

// The process's arguments after the program, as UTF-8; an argument that is not
// valid UTF-16 becomes an empty string.
std::vector<std::string> commandLineArgumentsUtf8(const wchar_t* commandLine);

// Started from a console: the output streams that are not already valid are
// opened on it. Otherwise, under a debugger, a new console takes them (redirected
// streams stay as they are).
void applyConsoleRule();
// A new console for the output streams that are not already valid; nothing when
// no console can be made.
void openDebugConsole();

// The executable's whole life on the UI thread: COM, the engine, the plugins,
// the window manager, then the message loop until WM_QUIT, and the clean-up in
// reverse. Returns 0 in every case.
int runHost(HINSTANCE instance, const wchar_t* commandLine, const HostEntryParts& parts);

}  // namespace quorvel::host::win32
