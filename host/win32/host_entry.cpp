#include "host/win32/host_entry.h"

#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <ext/stdio_sync_filebuf.h>

#include <cstdio>
#include <iostream>
#include <list>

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

// One output stream opened on the process's console when it is not valid;
// redirected ones stay as they are. The runtime's own reopening comes first; a
// runtime that refuses a stream which never had a descriptor (a GUI program's)
// gets the console on the stream's descriptor, and the C++ stream writes there.
void reopenOnConsole(FILE* stream, int descriptor, std::ostream& cppStream) {
    if (isValidOutput(stream)) return;
    if (freopen("CONOUT$", "w", stream) != nullptr) return;
    FILE* console = fopen("CONOUT$", "w");
    if (console == nullptr) return;
    _dup2(_fileno(console), descriptor);
    setvbuf(console, nullptr, _IONBF, 0);
    // As long as the process: the C++ stream keeps writing through it.
    static std::list<__gnu_cxx::stdio_sync_filebuf<char>> consoleBuffers;
    cppStream.rdbuf(&consoleBuffers.emplace_back(console));
}

void reopenInvalidOutputsOnConsole() {
    reopenOnConsole(stdout, 1, std::cout);
    reopenOnConsole(stderr, 2, std::cerr);
    std::ios::sync_with_stdio(true);
}

}  // namespace

void openDebugConsole() {
    if (!AllocConsole()) return;
    reopenInvalidOutputsOnConsole();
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
    // A GUI program's runtime opened no output streams at its start, attached or not.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        reopenInvalidOutputsOnConsole();
    } else if (IsDebuggerPresent()) {
        openDebugConsole();
    }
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
