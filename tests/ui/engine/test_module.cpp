// Stands in for the application module: counts its calls and obeys its arguments.

#include <stdexcept>
#include <string>

#include "engine/qt/engine_context.h"

namespace {

// These live in the module's image, so they keep counting across engines while the module stays
// loaded.
int entryCalls = 0;
int shutdownCalls = 0;
quorvel::engine::EngineContext* lastContext = nullptr;

}  // namespace

extern "C" int engine_test_entry_calls() {
    return entryCalls;
}
extern "C" int engine_test_shutdown_calls() {
    return shutdownCalls;
}
extern "C" quorvel::engine::EngineContext* engine_test_last_context() {
    return lastContext;
}

extern "C" void quorvel_app_main(quorvel::engine::EngineContext* context) {
    ++entryCalls;
    lastContext = context;
    // Replaces any onShutdown already set; the engine test wraps this one to watch the shutdown
    // order.
    context->onShutdown = [] { ++shutdownCalls; };
    for (const std::string& argument : context->arguments) {
        // Throws before any later "exit=" argument is read.
        if (argument == "throw") throw std::runtime_error("the test module refused to start");
        // substr(5) skips "exit=", so "exit=5" requests code 5; std::stoi throws on a value that
        // is not a number.
        if (argument.starts_with("exit=")) context->requestExit(std::stoi(argument.substr(5)));
    }
}
