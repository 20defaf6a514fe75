// A small application module for the host's entry test: it listens on the
// window events, then makes the toolbar window, and ends the message loop once
// the host reported that window as created.
#include <objbase.h>

#include <memory>

#include "engine/channels/event_channel.h"
#include "test_app_module.h"

namespace {

using quorvel::engine::EncodableMap;
using quorvel::engine::EncodableValue;

// Copied from the host at entry and kept global, because the captureless event listener and report
// reach it long after the entry returns.
TestAppContext context;
// Held for the module's life so the listener stays registered once the entry has returned.
std::unique_ptr<quorvel::engine::EventChannel> windowEvents;

void report(const std::string& line) {
    context.report(context.engine, line.c_str());
}

// A missing key gives an empty string; an event that is not a map, or a value that is not a
// string, makes std::get throw.
std::string textOf(const EncodableValue& event, const char* key) {
    const auto& map = std::get<EncodableMap>(event);
    const auto entry = map.find(EncodableValue(key));
    return entry == map.end() ? std::string() : std::get<std::string>(entry->second);
}

}  // namespace

extern "C" __declspec(dllexport) void quorvel_test_app_main(const TestAppContext* given) {
    context = *given;
    std::string arguments;
    for (const std::string& argument : *context.arguments) {
        // Joins with "|", so the arguments a and "b c" become "a|b c".
        arguments += (arguments.empty() ? "" : "|") + argument;
    }
    report("arguments: " + arguments);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE means the thread already had a single-threaded apartment, so the host set it up;
    // S_OK and failures such as a multithreaded apartment both count as not started.
    report(com == S_FALSE ? "com: apartment ready" : "com: not started by the host");
    // Each successful call is balanced, so the host's own apartment stays as it was.
    if (SUCCEEDED(com)) CoUninitialize();

    // Listening starts before the window is made, so its creation event cannot be missed.
    windowEvents = std::make_unique<quorvel::engine::EventChannel>(*context.messenger,
                                                                   "app.quorvel/window_events");
    windowEvents->listen({.onEvent =
                              [](const EncodableValue& event) {
                                  if (textOf(event, "eventType") != "created") return;
                                  report("created " + textOf(event, "title"));
                                  // Ends the host's message loop once the toolbar's creation has
                                  // come back.
                                  PostQuitMessage(0);
                              },
                          .onError = {},
                          .onDone = {}});
    context.createWindow(context.engine, "Quorvel Toolbar", 600, 80);
}
