#include "host/win32/host_entry.h"

#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

#include "base/log.h"
#include "host/win32/win32_text.h"
#include "host/win32/win32_window_manager.h"

namespace quorvel::host::win32 {

namespace {

bool isValidOutput(FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return false;
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle != -1 && handle != -2;
}

}  // namespace

void openDebugConsole() {
    if (!AllocConsole()) return;
    if (!isValidOutput(stdout) && freopen("CONOUT$", "w", stdout) == nullptr) {
        _dup2(_fileno(stdout), 1);
    }
    if (!isValidOutput(stderr) && freopen("CONOUT$", "w", stderr) == nullptr) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio(true);
}

ProjectDescription ProjectDescription::forDataFolder(const std::string& folder) {
    ProjectDescription project;
    project.assetsPath = folder + "\\assets";
    project.icuDataPath = folder + "\\icudtl.dat";
    project.applicationModule = folder + "\\app.dll";
    return project;
}

std::vector<std::string> commandLineArgumentsUtf8(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine, &count);
    if (split == nullptr) return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(wideToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

void applyConsoleRule() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) openDebugConsole();
}

int runHost(HINSTANCE instance, const wchar_t* commandLine, const HostEntryParts& parts) {
    applyConsoleRule();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    ProjectDescription project = ProjectDescription::forDataFolder("data");
    project.arguments = commandLineArgumentsUtf8(commandLine);
    std::shared_ptr<UiEngine> engine = parts.createEngine(project);
    if (engine && parts.registerPlugins) parts.registerPlugins(*engine);
    if (!engine || !engine->run(project.entryPoint)) {
        logError("Failed to start engine.");
    }

    Win32WindowManager windowManager(parts.windowClasses);
    if (!engine || !windowManager.initialize(engine->messenger(), instance)) {
        logError("Failed to initialize window manager");
    }

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    windowManager.cleanup();
    CoUninitialize();
    engine.reset();
    return 0;
}

}  // namespace quorvel::host::win32
