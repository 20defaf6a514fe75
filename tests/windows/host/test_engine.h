// The UI engine and the application as the Win32 host sees them, for tests
// under Wine: a messenger whose deliveries are posted to this thread's message
// loop, titled top-level windows with a view child, and the application's end
// of the window manager's channels.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/channels/encodable_value.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/messenger_pair.h"
#include "engine/channels/method_call.h"
#include "engine/channels/method_channel.h"
#include "engine/channels/task_runner.h"
#include "host/win32/host_windows.h"

namespace quorvel::host::win32::testing {

using namespace std::chrono_literals;

inline const EngineWindowClasses kEngineClasses{L"QuorvelTestEngineWindow",
                                                L"QuorvelTestEngineView"};

// Runs posted tasks from this thread's message loop, one message per task.
class Win32TaskRunner final : public engine::TaskRunner {
  public:
    Win32TaskRunner();
    ~Win32TaskRunner() override;
    void postTask(std::function<void()> task) override;

  private:
    static LRESULT CALLBACK _windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void _runOne();

    HWND _window = nullptr;
    std::mutex _mutex;
    std::deque<std::function<void()>> _tasks;
};

// Dispatches this thread's messages for the given time.
void pumpFor(std::chrono::milliseconds duration);
// Dispatches messages until the condition holds; false at the timeout.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 3s);

class TestEngine {
  public:
    TestEngine();
    ~TestEngine();

    engine::BinaryMessenger& hostMessenger() { return _messengers.host(); }
    engine::BinaryMessenger& applicationMessenger() { return _messengers.application(); }

    // A top-level window of the engine's class with the title and size, holding a
    // view child over its whole client area, made as the engine makes them.
    HWND createWindow(const std::string& title, int width = 400, int height = 300);
    static HWND viewChildOf(HWND window);
    // Runs the task from this thread's message loop, as the engine runs its own.
    void post(std::function<void()> task) { _runner.postTask(std::move(task)); }

  private:
    Win32TaskRunner _runner;
    engine::MessengerPair _messengers{_runner};
    std::vector<HWND> _windows;
};

struct Reply {
    bool answered = false;
    bool succeeded = false;
    engine::EncodableValue value;
    engine::MethodError error;
};

// The application: listens on the event channels and calls the methods.
class TestApplication {
  public:
    explicit TestApplication(engine::BinaryMessenger& messenger);

    void listenToWindowEvents();
    void listenToStylusEvents();
    void listenToCursorWatchEvents();
    // Sends the call and pumps messages until its answer arrives.
    Reply call(const std::string& method, const engine::EncodableValue& arguments = {});

    std::vector<engine::EncodableValue> windowEvents;
    std::vector<engine::EncodableValue> stylusEvents;
    std::vector<engine::EncodableValue> cursorWatchEvents;

  private:
    void _listen(engine::EventChannel& channel, std::vector<engine::EncodableValue>& events);

    engine::MethodChannel _methods;
    engine::EventChannel _windowChannel;
    engine::EventChannel _stylusChannel;
    engine::EventChannel _cursorWatchChannel;
};

// The value under a key of a map event; null when absent.
const engine::EncodableValue& field(const engine::EncodableValue& event, const std::string& key);
std::int64_t handleOf(HWND window);

}  // namespace quorvel::host::win32::testing
