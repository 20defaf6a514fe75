/*
 * Stands in for the UI engine on Win32: a message-only window runs each posted task on its own
 * WM_APP+1 message, so the messenger pair's deliveries happen inside this thread's message loop,
 * which pumpFor and pumpUntil drive. TestEngine registers the two engine window classes and makes
 * top-level windows whose view child engineWindowProc keeps sized to the client area.
 * TestApplication holds the application's ends of the window manager's channels, and its listen
 * and call methods pump messages so the host side has handled them before they return.
 */
#include "test_engine.h"

#include "engine/host_contract.h"

namespace quorvel::host::win32::testing {

namespace {

constexpr wchar_t kRunnerClass[] = L"QuorvelTestTaskRunner";
constexpr UINT kRunTaskMessage = WM_APP + 1;

// On WM_SIZE, lParam holds the new client width and height; an 600 by 80 client gives a 600 by 80
// view child.
LRESULT CALLBACK engineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        if (HWND child = TestEngine::viewChildOf(window)) {
            MoveWindow(child, 0, 0, LOWORD(lParam), HIWORD(lParam), FALSE);
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A second registration of the same name fails and leaves the first class in place, so several
// engines or runners can be built in one process.
void registerClass(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

// Works on the byte length, not a terminator, so the result holds no trailing null; empty text
// gives size 0 and an empty string.
std::wstring wide(const std::string& text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
    return result;
}

}  // namespace

Win32TaskRunner::Win32TaskRunner() {
    registerClass(kRunnerClass, _windowProc);
    // HWND_MESSAGE makes it message-only: never shown, it only receives the posted task messages.
    _window = CreateWindowExW(0, kRunnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    // The static procedure finds the runner through this user data.
    SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32TaskRunner::~Win32TaskRunner() {
    DestroyWindow(_window);
}

// May be called from any thread; the task runs on the thread that made the runner's window.
void Win32TaskRunner::postTask(std::function<void()> task) {
    {
        std::lock_guard lock(_mutex);
        _tasks.push_back(std::move(task));
    }
    PostMessageW(_window, kRunTaskMessage, 0, 0);
}

LRESULT CALLBACK Win32TaskRunner::_windowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    // Each message runs at most one task, from the front, so tasks run in the order they were
    // posted.
    if (message == kRunTaskMessage) {
        if (auto* runner =
                reinterpret_cast<Win32TaskRunner*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            runner->_runOne();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32TaskRunner::_runOne() {
    std::function<void()> task;
    {
        std::lock_guard lock(_mutex);
        if (_tasks.empty()) return;
        task = std::move(_tasks.front());
        _tasks.pop_front();
    }
    // Run outside the lock, so a task can post further tasks without blocking on the mutex.
    task();
}

void pumpFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Sleeps up to 5 ms unless input arrives, so the loop does not spin; the whole call can
        // overrun the duration by about that much plus dispatch time.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so one that already holds returns true at once,
    // even with a zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pumpFor(5ms);
    }
    return true;
}

TestEngine::TestEngine() {
    registerClass(kEngineClasses.hostWindow.c_str(), engineWindowProc);
    // The view child needs no behaviour of its own.
    registerClass(kEngineClasses.viewChild.c_str(), DefWindowProcW);
}

TestEngine::~TestEngine() {
    for (HWND window : _windows) {
        // Skips windows the host or application already destroyed.
        if (IsWindow(window)) DestroyWindow(window);
    }
}

HWND TestEngine::createWindow(const std::string& title, int width, int height) {
    HWND window = CreateWindowExW(0, kEngineClasses.hostWindow.c_str(), wide(title).c_str(),
                                  WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    RECT client{};
    // The child fills the client area at creation; later sizes follow through WM_SIZE.
    GetClientRect(window, &client);
    CreateWindowExW(0, kEngineClasses.viewChild.c_str(), L"", WS_CHILD | WS_VISIBLE, 0, 0,
                    client.right, client.bottom, window, nullptr, GetModuleHandleW(nullptr),
                    nullptr);
    _windows.push_back(window);
    return window;
}

HWND TestEngine::viewChildOf(HWND window) {
    // Null when the window has no view child, which the window procedure treats as nothing to
    // resize.
    return FindWindowExW(window, nullptr, kEngineClasses.viewChild.c_str(), nullptr);
}

TestApplication::TestApplication(engine::BinaryMessenger& messenger)
    : _methods(messenger, contract::channel::kWindowManager),
      _windowChannel(messenger, contract::channel::kWindowEvents),
      _stylusChannel(messenger, contract::channel::kStylusEvents),
      _cursorWatchChannel(messenger, contract::channel::kCursorWatchEvents) {}

void TestApplication::_listen(engine::EventChannel& channel,
                              std::vector<engine::EncodableValue>& events) {
    channel.listen(
        {.onEvent = [&events](const engine::EncodableValue& event) { events.push_back(event); },
         .onError = {},
         .onDone = {}});
    // The host takes the listening once the call has been delivered and answered.
    pumpFor(50ms);
}

void TestApplication::listenToWindowEvents() {
    _listen(_windowChannel, windowEvents);
}

void TestApplication::listenToStylusEvents() {
    _listen(_stylusChannel, stylusEvents);
}

void TestApplication::listenToCursorWatchEvents() {
    _listen(_cursorWatchChannel, cursorWatchEvents);
}

Reply TestApplication::call(const std::string& method, const engine::EncodableValue& arguments) {
    // Shared with the three callbacks; the third marks an answer without success.
    auto reply = std::make_shared<Reply>();
    _methods.invokeMethod(method, arguments,
                          std::make_unique<engine::MethodResultFunctions>(
                              [reply](const engine::EncodableValue& value) {
                                  reply->answered = true;
                                  reply->succeeded = true;
                                  reply->value = value;
                              },
                              [reply](const engine::MethodError& error) {
                                  reply->answered = true;
                                  reply->error = error;
                              },
                              [reply] { reply->answered = true; }));
    // After the default 3 s timeout the reply is returned with answered still false.
    pumpUntil([reply] { return reply->answered; });
    return *reply;
}

const engine::EncodableValue& field(const engine::EncodableValue& event, const std::string& key) {
    // A static null, so a missing key or non-map event still yields a reference that stays valid.
    static const engine::EncodableValue null;
    const auto* map = std::get_if<engine::EncodableMap>(&event);
    if (map == nullptr) return null;
    const auto entry = map->find(engine::EncodableValue(key));
    return entry == map->end() ? null : entry->second;
}

std::int64_t handleOf(HWND window) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window));
}

}  // namespace quorvel::host::win32::testing
