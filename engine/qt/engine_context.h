#pragma once

// The contract between the host's engine and the application module `app`: the
// module exports one C entry under a fixed name, which the engine runs once on the
// UI thread, after the host has set up its window manager.

#include <functional>
#include <string>
#include <vector>

#include "engine/channels/binary_messenger.h"
#include "engine/qt/window_facility.h"

namespace quorvel::engine {

// Everything the engine lends the application. It lives until the engine shuts
// down; the application may keep the pointer it was handed.
struct EngineContext {
    // The application's end of the link to the host.
    BinaryMessenger* messenger = nullptr;
    // The command-line arguments after the program name, as UTF-8.
    std::vector<std::string> arguments;
    // Absolute path of the folder with the module's assets (fonts/...).
    std::string assetDirectory;
    WindowFacility* windows = nullptr;
    // Ends the UI event loop; the host then shuts down cleanly and exits with the code.
    std::function<void(int exitCode)> requestExit;
    // Set by the application when it has something to release: called once after
    // the event loop ended, before the engine destroys the windows and messenger.
    std::function<void()> onShutdown;
};

inline constexpr const char* kAppEntrySymbol = "quorvel_app_main";
inline constexpr const char* kAppModuleFileName = "libapp.so";

}  // namespace quorvel::engine

// The module's entry. It returns once the application is set up; the rest runs
// from the event loop. An exception that escapes it ends the loop with exit code 1.
extern "C" __attribute__((visibility("default"))) void quorvel_app_main(
    quorvel::engine::EngineContext* context);
