// The executable's entry on Windows, run with a test engine that loads a small
// application module from "data" and plays the UI engine.
#include <gmock/gmock.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/dynamic_library.h"
#include "host/win32/host_entry.h"
#include "test_app_module.h"
#include "test_engine.h"

namespace quorvel::host::win32::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class TestUiEngine final : public UiEngine {
  public:
    TestUiEngine(ProjectDescription project, std::vector<std::string>& reports)
        : _project(std::move(project)), _reports(reports) {}

    engine::BinaryMessenger& messenger() override { return _engine.hostMessenger(); }

    bool run(const std::string&) override {
        _reports.push_back("run");
        // The module's path is relative to the executable's folder.
        const std::string path =
            DynamicLibrary::executableDirectory() + "\\" + _project.applicationModule;
        _module = DynamicLibrary::open(_project.applicationModule, {path});
        if (!_module) return false;
        auto* entry = _module->symbol<TestAppMain>(kTestAppMainName);
        if (entry == nullptr) return false;
        _context = {&_engine.applicationMessenger(), &_project.arguments, this, &createWindow,
                    &report};
        _engine.post([this, entry] { entry(&_context); });
        return true;
    }

  private:
    static HWND createWindow(void* engine, const char* title, int width, int height) {
        return static_cast<TestUiEngine*>(engine)->_engine.createWindow(title, width, height);
    }
    static void report(void* engine, const char* line) {
        static_cast<TestUiEngine*>(engine)->_reports.push_back(line);
    }

    ProjectDescription _project;
    std::vector<std::string>& _reports;
    TestEngine _engine;
    TestAppContext _context{};
    std::unique_ptr<DynamicLibrary> _module;  // last: the module goes before the messenger
};

HostEntryParts partsReporting(std::vector<std::string>& reports, const std::string& dataFolder) {
    return {.createEngine =
                [&reports, dataFolder](ProjectDescription project) {
                    project.applicationModule = dataFolder + "\\app.dll";
                    return std::make_shared<TestUiEngine>(std::move(project), reports);
                },
            .registerPlugins = [&reports](UiEngine&) { reports.push_back("plugins"); },
            .windowClasses = kEngineClasses};
}

TEST(HostEntry, StartsTheApplicationOnlyOnceTheWindowManagerListens) {
    std::vector<std::string> reports;
    const int result = runHost(GetModuleHandleW(nullptr), L"Quorvel.exe a \"b c\"",
                               partsReporting(reports, "data"));
    EXPECT_EQ(result, 0);
    // The toolbar made at the application's start is reported: the application
    // listened before it existed, and the loop ran until the application quit.
    EXPECT_THAT(reports, ElementsAre("plugins", "run", "arguments: a|b c", "com: apartment ready",
                                     "created Quorvel Toolbar"));
}

TEST(HostEntry, WithoutTheModuleTheHostSaysSoAndStillRunsItsLoop) {
    std::vector<std::string> reports;
    PostQuitMessage(0);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int result =
        runHost(GetModuleHandleW(nullptr), L"Quorvel.exe", partsReporting(reports, "missing"));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_THAT(errors, HasSubstr("Failed to start engine.\n"));
    EXPECT_THAT(errors, ::testing::Not(HasSubstr("Failed to initialize window manager")));
    EXPECT_THAT(output, HasSubstr("[WindowManager] Window control method channel created"));
    EXPECT_THAT(output, HasSubstr("[WindowManager] Cleanup completed"));
}

TEST(CommandLineArgumentsUtf8, SplitsTheWideCommandLineAfterTheProgram) {
    using Arguments = std::vector<std::string>;
    EXPECT_EQ(commandLineArgumentsUtf8(L"Quorvel.exe"), Arguments{});
    EXPECT_EQ(commandLineArgumentsUtf8(L"Quorvel.exe a \"b c\""), (Arguments{"a", "b c"}));
    EXPECT_EQ(commandLineArgumentsUtf8(L"Quorvel.exe \u00e9t\u00e9 \U0001F58A"),
              (Arguments{"\u00e9t\u00e9", "\xF0\x9F\x96\x8A"}));
    // An unpaired surrogate empties its own argument only.
    const wchar_t withSurrogate[] = {L'Q', L' ', L'x', L' ', 0xD800, L'y', L' ', L'z', 0};
    EXPECT_EQ(commandLineArgumentsUtf8(withSurrogate), (Arguments{"x", "", "z"}));
}

}  // namespace
}  // namespace quorvel::host::win32::testing

namespace quorvel::host::win32::testing {
namespace {

// Output that is already going somewhere (here ctest's pipe) stays there.
TEST(DebugConsole, KeepsRedirectedOutput) {
    const intptr_t before = _get_osfhandle(_fileno(stdout));
    ASSERT_NE(before, -1);
    // Without a console of its own, as a program started from a debugger.
    FreeConsole();
    openDebugConsole();
    EXPECT_EQ(_get_osfhandle(_fileno(stdout)), before);
    EXPECT_TRUE(FreeConsole()) << "a console was made";
}

constexpr char kConsoleChildVariable[] = "QUORVEL_CONSOLE_RULE_CHILD";
constexpr char kConsoleMarker[] = "log line for the parent's console";

// The whole text of the console's screen buffer.
std::string consoleText() {
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return {};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::string text;
    if (GetConsoleScreenBufferInfo(screen, &info)) {
        std::vector<char> cells(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y);
        DWORD read = 0;
        ReadConsoleOutputCharacterA(screen, cells.data(), static_cast<DWORD>(cells.size()), {0, 0},
                                    &read);
        text.assign(cells.data(), read);
    }
    CloseHandle(screen);
    return text;
}

// A GUI program started from a console has no valid output streams at its start;
// attached to that console, its log must reach it.
TEST(ConsoleRule, AProgramStartedFromAConsoleWritesItsLogThere) {
    if (std::getenv(kConsoleChildVariable) != nullptr) {
        // The child: started without output streams, as a GUI program is.
        ASSERT_LT(_get_osfhandle(_fileno(stdout)), 0) << "the child has no output yet";
        applyConsoleRule();
        std::cout << kConsoleMarker << std::endl;
        return;
    }
    // The parent: a console of its own, then the child started from it with no
    // standard handles and no console of its own.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine =
        L"\"" + std::wstring(program) +
        L"\" --gtest_filter=ConsoleRule.AProgramStartedFromAConsoleWritesItsLogThere";
    SetEnvironmentVariableA(kConsoleChildVariable, "1");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE,
                                        DETACHED_PROCESS, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableA(kConsoleChildVariable, nullptr);
    ASSERT_TRUE(started) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_THAT(consoleText(), HasSubstr(kConsoleMarker));
    EXPECT_TRUE(FreeConsole());
}

}  // namespace
}  // namespace quorvel::host::win32::testing
