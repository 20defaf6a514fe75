// The Win32 worker: a thread with a message-only window that owns the hotkeys.
// Requests reach it as posted window messages carrying everything in their two
// parameters; WM_HOTKEY arrives on it, so the callback runs there.
#include <windows.h>

#include <atomic>

#include "hotkey_id_table.h"
#include "worker_platform.h"

namespace {

// The private messages sit above WM_USER so they do not collide with system messages sent to the
// window.
constexpr UINT MSG_REGISTER_HOTKEY = WM_USER + 1;
constexpr UINT MSG_UNREGISTER_HOTKEY = WM_USER + 2;
constexpr UINT MSG_UNREGISTER_ALL = WM_USER + 3;
constexpr wchar_t windowClassName[] = L"KeyhookHotkeyClass";

HANDLE workerThread = nullptr;  // touched by keyhook_init only
std::atomic<HWND> workerWindow{nullptr};
keyhook::HotkeyIdTable registeredIds;  // worker thread only

// The id travels as its 32 bits; the modifiers and the key code share lParam.
WPARAM idParam(int32_t id) {
    // Going through uint32_t keeps a negative id's bits: -1 becomes 0xFFFFFFFF in wParam, and
    // idFromParam turns it back into -1 even where WPARAM is 64 bits wide.
    return static_cast<WPARAM>(static_cast<uint32_t>(id));
}
int32_t idFromParam(WPARAM param) {
    return static_cast<int32_t>(static_cast<uint32_t>(param));
}

int32_t registrationFailure(DWORD error) {
    // Only a combination that is already registered counts as held; every other failure is
    // reported as refused.
    return error == ERROR_HOTKEY_ALREADY_REGISTERED ? KEYHOOK_ERROR_HELD : KEYHOOK_ERROR_REFUSED;
}

LRESULT CALLBACK keyhook_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // wParam carries the registration id; the message arrives here because the hotkeys are
        // registered with this window.
        case WM_HOTKEY:
            if (const hotkey_callback_t callback = keyhook::currentCallback()) {
                callback(idFromParam(wParam));
            }
            return 0;
        case MSG_REGISTER_HOTKEY: {
            const int32_t id = idFromParam(wParam);
            // lParam is split as postRequest packs it, with the modifiers above bit 16 and the key
            // code in the low 16 bits. MOD_NOREPEAT makes holding the combination raise one
            // WM_HOTKEY, not one per repeat.
            const UINT modifiers = static_cast<UINT>(lParam >> 16) | MOD_NOREPEAT;
            const UINT virtualKey = static_cast<UINT>(lParam & 0xFFFF);
            const int32_t status = RegisterHotKey(window, id, modifiers, virtualKey)
                                       ? KEYHOOK_OK
                                       : registrationFailure(GetLastError());
            registeredIds.record(id);
            // registrationTaken receives the status of every register request, success or failure.
            keyhook::registrationTaken(status);
            return 0;
        }
        case MSG_UNREGISTER_HOTKEY: {
            const int32_t id = idFromParam(wParam);
            UnregisterHotKey(window, id);
            registeredIds.remove(id);
            return 0;
        }
        case MSG_UNREGISTER_ALL:
            // Only the ids recorded in the table are unregistered here.
            registeredIds.drain([window](int32_t id) { UnregisterHotKey(window, id); });
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI keyhook_window_thread(LPVOID) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = keyhook_window_proc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = windowClassName;
    RegisterClassW(&windowClass);  // already registered by an earlier worker is fine

    // HWND_MESSAGE makes a message-only window: it is never shown and gets no broadcasts, only the
    // posted requests and WM_HOTKEY.
    const HWND window = CreateWindowExW(0, windowClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, module, nullptr);
    // The window is published before the check, so a failed creation leaves workerWindow null and
    // workerReady false; workerStateChanged is signalled either way.
    workerWindow.store(window);
    keyhook::workerStateChanged();
    // Returning ends the thread, so workerAlive then reports it as finished.
    if (!window) return 1;

    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on error; either ends the loop and the thread.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

namespace keyhook {

bool startWorker() {
    // The handle of an earlier worker is closed before it is replaced, so only the newest thread
    // is tracked.
    if (workerThread) CloseHandle(workerThread);
    workerThread = CreateThread(nullptr, 0, keyhook_window_thread, nullptr, 0, nullptr);
    return workerThread != nullptr;
}

bool workerAlive() {
    // A zero timeout only tests the thread: WAIT_TIMEOUT means it has not ended.
    return workerThread && WaitForSingleObject(workerThread, 0) == WAIT_TIMEOUT;
}

bool workerReady() {
    return workerWindow.load() != nullptr;
}

bool postRequest(RequestKind kind, int32_t id, int32_t virtualKey, int32_t modifiers) {
    switch (kind) {
        case RequestKind::registerHotkey:
            // Example: modifiers 0x0002 and key 0x41 pack into lParam 0x20041.
            return PostMessageW(workerWindow.load(), MSG_REGISTER_HOTKEY, idParam(id),
                                (static_cast<LPARAM>(modifiers) << 16) | virtualKey);
        case RequestKind::unregisterHotkey:
            return PostMessageW(workerWindow.load(), MSG_UNREGISTER_HOTKEY, idParam(id), 0);
        case RequestKind::unregisterAll:
            return PostMessageW(workerWindow.load(), MSG_UNREGISTER_ALL, 0, 0);
    }
    // Reached only for a value outside the enum's three kinds.
    return false;
}

}  // namespace keyhook
