#pragma once

#include <windows.h>

namespace quorvel::host {
class HostEventStream;
}

namespace quorvel::host::win32 {

// The host's own system-wide mouse hook: while tracking, every move and the
// left-button release go to the cursor-watch events; the release ends tracking.
// The system calls the hook on the thread that installed it, while that thread
// pumps messages.
class CursorWatchHook {
  public:
    explicit CursorWatchHook(HostEventStream& events);
    ~CursorWatchHook();
    CursorWatchHook(const CursorWatchHook&) = delete;
    CursorWatchHook& operator=(const CursorWatchHook&) = delete;

    void start();
    void stop();
    void uninstall();
    bool tracking() const { return _tracking; }

  private:
    static LRESULT CALLBACK _hookProc(int code, WPARAM wParam, LPARAM lParam);
    void _onMouse(WPARAM message, const MSLLHOOKSTRUCT& record);

    static CursorWatchHook* _current;
    HostEventStream& _events;
    HHOOK _hook = nullptr;
    bool _tracking = false;
};

}  // namespace quorvel::host::win32
