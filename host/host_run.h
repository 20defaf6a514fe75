#pragma once

#include <functional>

namespace quorvel::host {

// The executable's whole run: starts the engine with the module in "data" beside
// the executable, sets up the window manager and runs the UI loop until the
// application asks to exit. `beforeLoop`, when given, runs once the window manager
// is ready, just before the loop. Returns the exit code.
int runHost(int argc, char** argv, const std::function<void()>& beforeLoop = {});

}  // namespace quorvel::host
