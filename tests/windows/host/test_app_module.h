// What the test engine hands the test module's entry: the application's end of
// the messenger, the arguments, the engine's window facility and a way to report.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/channels/binary_messenger.h"

struct TestAppContext {
    quorvel::engine::BinaryMessenger* messenger;
    const std::vector<std::string>* arguments;
    void* engine;
    HWND (*createWindow)(void* engine, const char* title, int width, int height);
    void (*report)(void* engine, const char* line);
};

using TestAppMain = void(const TestAppContext*);
inline constexpr const char kTestAppMainName[] = "quorvel_test_app_main";
