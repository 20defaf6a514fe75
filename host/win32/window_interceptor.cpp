/*
 * Watches every window created and destroyed on the installing thread through a CBT hook, and
 * prepares the engine's top-level windows in two passes. While a window is being created,
 * _onCreating rewrites its start position, size and style in the creation record, subclasses and
 * frames it, and posts its handle to the message-only detector window. When the message loop later
 * delivers that post, creation has returned, so _detectorProc checks the window again, tracks it
 * by title, sets it up as primary, secondary, panel or overlay, reports it and starts its timers.
 * The static _current points both C callbacks at the most recently constructed interceptor.
 */
#include "host/win32/window_interceptor.h"

#include "host/host_log.h"
#include "host/win32/frame_style.h"
#include "host/win32/win32_text.h"
#include "host/win32/window_snapshot.h"
#include "host/window_manager.h"
#include "host/window_registry.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");

constexpr wchar_t kDetectorClass[] = L"HostWindowDetectorMessageWindow";
constexpr int kToolbarIcon = 101;
constexpr DWORD kCornerPreferenceAttribute = 33;
constexpr DWORD kRoundCorners = 2;
constexpr DWORD kExcludeFromCapture = 0x11;
constexpr UINT kNoMoveSizeActivate = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;

// A failure is only logged; the window keeps whatever affinity it had and setup goes on.
void setCaptureAffinity(HWND window, DWORD affinity) {
    if (!SetWindowDisplayAffinity(window, affinity)) {
        log.line("Failed to set capture affinity (error: " + std::to_string(GetLastError()) + ")");
    }
}

// The cast keeps the 32-bit pattern, so a failing HRESULT, negative as a signed value, is printed
// as its unsigned bits instead of being sign-extended.
std::string hresultHex(HRESULT result) {
    return hexHandle(static_cast<std::uint32_t>(result));
}

}  // namespace

// Shared by both static callbacks, which have no other way to reach an instance; while it is null
// they only pass messages on.
WindowInterceptor* WindowInterceptor::_current = nullptr;

WindowInterceptor::WindowInterceptor(WindowManager& core, HostWindows& hostWindows,
                                     FrameStyle& frame, MonitorList& monitors,
                                     const SystemFunctions& functions, DwmFunctions& dwm,
                                     std::wstring hostWindowClass)
    : _core(core),
      _hostWindows(hostWindows),
      _frame(frame),
      _monitors(monitors),
      _functions(functions),
      _dwm(dwm),
      _hostWindowClass(std::move(hostWindowClass)) {
    // The newest interceptor takes over the callbacks, and an older one that is still alive stops
    // receiving them.
    _current = this;
}

WindowInterceptor::~WindowInterceptor() {
    uninstallHook();
    destroyDetector();
    // Cleared only when no later interceptor has replaced this one.
    if (_current == this) _current = nullptr;
}

bool WindowInterceptor::install(HINSTANCE instance) {
    WNDCLASSW detectorClass{};
    detectorClass.lpfnWndProc = _detectorProc;
    detectorClass.hInstance = instance;
    detectorClass.lpszClassName = kDetectorClass;
    // The result is not checked; the CreateWindowExW call below decides success.
    RegisterClassW(&detectorClass);
    // A message-only window: it receives posted messages but is never shown or counted as a
    // top-level window.
    _detector = CreateWindowExW(0, kDetectorClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
    if (_detector == nullptr) {
        log.error("Failed to create message window");
        return false;
    }
    // A thread hook with no module, so it sees only windows created on this thread, the same
    // thread that later handles the detector's posted message.
    _hook = SetWindowsHookExW(WH_CBT, _cbtProc, nullptr, GetCurrentThreadId());
    if (_hook == nullptr) {
        // The detector window stays alive here; the destructor's destroyDetector removes it.
        log.error("Failed to install CBT hook: " + std::to_string(GetLastError()));
        return false;
    }
    return true;
}

void WindowInterceptor::uninstallHook() {
    // Returns early on a second call, so the destructor can call it after an explicit uninstall.
    if (_hook == nullptr) return;
    UnhookWindowsHookEx(_hook);
    _hook = nullptr;
    log.line("CBT hook uninstalled");
}

void WindowInterceptor::destroyDetector() {
    if (_detector != nullptr) DestroyWindow(_detector);
    _detector = nullptr;
}

bool WindowInterceptor::isEngineWindow(HWND window) const {
    wchar_t name[256] = {};
    // The class must match exactly; then only windows that are not children and whose parent is
    // the desktop count, which rules out message-only windows.
    if (GetClassNameW(window, name, 256) <= 0 || _hostWindowClass != name) return false;
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0 &&
           GetAncestor(window, GA_PARENT) == GetDesktopWindow();
}

bool WindowInterceptor::_listening() const {
    const HostEventStream* events = _core.windowEvents();
    return events != nullptr && events->hasListener();
}

LRESULT CALLBACK WindowInterceptor::_cbtProc(int code, WPARAM wParam, LPARAM lParam) {
    if (_current != nullptr) {
        // For both codes handled here, wParam is the window's handle.
        HWND window = reinterpret_cast<HWND>(wParam);
        // Every creation on the thread reaches _onCreating, which filters for itself; destruction
        // is filtered here while the window is still whole.
        if (code == HCBT_CREATEWND) {
            _current->_onCreating(window, *reinterpret_cast<CBT_CREATEWNDW*>(lParam));
        } else if (code == HCBT_DESTROYWND && _current->isEngineWindow(window)) {
            _current->_onDestroying(window);
        }
    }
    // Always chained, and this hook itself never vetoes a creation or destruction.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void WindowInterceptor::_onCreating(HWND window, CBT_CREATEWNDW& creation) {
    // Logged before any filtering, so every window of the thread shows up in the log.
    log.line("Intercepting window creation for HWND: " + hexHandle(toHandle(window)));
    CREATESTRUCTW& create = *creation.lpcs;
    // The parent is not linked yet: the creation record says what it will be.
    if ((create.style & WS_CHILD) || create.hwndParent == HWND_MESSAGE) return;
    wchar_t name[256] = {};
    // The handle already exists at this point, so its class can be read even though the window is
    // not built yet.
    if (GetClassNameW(window, name, 256) <= 0 || _hostWindowClass != name) return;

    const std::string title = wideToUtf8(create.lpszName);
    // Overlays keep their requested size and start at (-64, -64); every other engine window starts
    // at (100, 800), sized 1800 by 600. The edits take effect because the hook runs before the
    // window is built.
    if (title.find(contract::kOverlayTitle) != std::string::npos) {
        log.line("Overlay for display index " + std::to_string(parseDisplayIndexFromTitle(title)) +
                 " created off-screen");
        create.x = -64;
        create.y = -64;
    } else {
        create.x = 100;
        create.y = 800;
        create.cx = 1800;
        create.cy = 600;
    }
    // The frame derives the creation style from the requested one, and that result replaces it
    // entirely.
    create.style = static_cast<LONG>(_frame.creationStyleFor(create.style));
    // Posted, not sent: the detector handles it only after the creating call has returned to the
    // message loop, when the title and parent are final.
    PostMessageW(_detector, kWindowCreatedMessage, reinterpret_cast<WPARAM>(window), 0);
    _subclassAndFrame(window);
}

void WindowInterceptor::_subclassAndFrame(HWND window) {
    // When subclassing fails, framing is skipped; _configure tries the subclass again later.
    if (!_hostWindows.subclass(window)) return;
    _frame.apply(window);
    _frame.extendGlass(window);
    FrameStyle::refresh(window);
}

LRESULT CALLBACK WindowInterceptor::_detectorProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message == kWindowCreatedMessage && _current != nullptr) {
        HWND created = reinterpret_cast<HWND>(wParam);
        // The window may have been destroyed before the post arrived, and only now is its real
        // parent linked for isEngineWindow.
        if (IsWindow(created) && _current->isEngineWindow(created)) {
            _current->_onCreated(created);
            // The timer is set on the engine window itself, so that window receives WM_TIMER with
            // this id after 200 ms.
            SetTimer(created, kShowWhenReadyTimer, 200, nullptr);
            // Runs after _onCreated whether or not anything is listening.
            _current->_configure(created);
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void WindowInterceptor::_onCreated(HWND window) {
    // With no event listener, the window is neither tracked nor set up by role; only _configure
    // still runs for it.
    if (!_listening()) return;
    const WindowHandle handle = toHandle(window);
    const std::string title = windowTitle(window);
    // The registry picks the role from the title; an empty result means untracked, yet the created
    // event below is still sent.
    const std::optional<WindowRegistry::Role> role = _core.registry().track(handle, title);
    if (role == WindowRegistry::Role::primary) {
        _setupPrimary(window);
    } else if (role == WindowRegistry::Role::secondary) {
        _setupSecondary(window, parseDisplayIndexFromTitle(title));
    }
    // Kinds are applied for every role the registry returns, not only primary and secondary.
    if (role) _applyRegisteredKind(window, title);
    // _listening has already checked that windowEvents is non-null.
    _core.windowEvents()->send(createdEvent(snapshotOf(window)));
}

void WindowInterceptor::_applyRegisteredKind(HWND window, const std::string& title) {
    WindowRegistry& registry = _core.registry();
    if (registry.isTitleless(title)) {
        log.line("Applying titleless configuration to: \"" + title + "\"");
    }
    if (registry.isPanelTitle(title)) {
        registry.addPanel(toHandle(window));
        // Panels are raised above normal windows without being moved, resized or activated.
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kNoMoveSizeActivate);
    }
    if (const std::optional<OverlayConfig> config = registry.overlayConfig(title)) {
        LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
        // Flags are only added, never cleared, so a window that already has them keeps them
        // whatever the config says.
        if (!config->focusable) exStyle |= WS_EX_NOACTIVATE;
        if (config->passthrough) exStyle |= WS_EX_LAYERED | WS_EX_TRANSPARENT;
        SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle);
        // SWP_FRAMECHANGED makes the system apply the rewritten extended style.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOZORDER | kNoMoveSizeActivate);
        log.line("Overlay config applied - focusable: " + boolText(config->focusable) +
                 ", passthrough: " + boolText(config->passthrough));
    }
}

void WindowInterceptor::_setupPrimary(HWND window) {
    if (window == nullptr || !IsWindow(window)) {
        log.error("SetupPrimaryWindow: Invalid HWND");
        return;
    }
    // The icon comes from the executable's own resources, and the same handle serves both icon
    // sizes.
    if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kToolbarIcon))) {
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    } else {
        log.error("Failed to load window icon");
    }
    // Made topmost and hidden in a single call; the window stays hidden until something shows it.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_HIDEWINDOW | kNoMoveSizeActivate);
    // A failure is only logged, and setup goes on.
    if (const HRESULT result = _dwm.setAttribute(window, kCornerPreferenceAttribute, kRoundCorners);
        FAILED(result)) {
        log.line("Rounded corners not supported (HRESULT: " + hresultHex(result) + ")");
    }
    setCaptureAffinity(window, kExcludeFromCapture);
}

void WindowInterceptor::_setupSecondary(HWND window, std::int32_t displayIndex) {
    if (window == nullptr || !IsWindow(window)) {
        log.error("SetupSecondaryWindow: Invalid HWND");
        return;
    }
    // The frame's mode is shared state: mode 2 is set only while this window is framed, and the
    // previous mode is restored so later windows get theirs.
    const int frameMode = _frame.mode();
    _frame.setMode(2);
    _frame.apply(window);
    _frame.extendGlass(window);
    FrameStyle::refresh(window);
    _frame.setMode(frameMode);

    // Without the composition call, the secondary window gets no transparent accent and is not
    // marked transparent.
    if (_functions.setWindowCompositionAttribute != nullptr) {
        _dwm.extendFrame(window, kOnePixelTop);
        if (applyAccent(_functions, window, {kAccentTransparentGradient, 2, 0, 0})) {
            _hostWindows.setTransparent(window, true);
            log.line("Secondary window set to transparent");
        } else {
            log.error("Failed to set secondary window transparent");
        }
    }
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kNoMoveSizeActivate);
    // Click-through, which the transparent style gives only to a layered window.
    makeLayeredIfNeeded(window);
    SetWindowLongPtrW(
        window, GWL_EXSTYLE,
        GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT);

    // A negative index falls back to the monitor nearest the window; otherwise the index picks
    // from the monitor list.
    HMONITOR monitor = displayIndex < 0 ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                                        : _monitors.monitorByIndex(displayIndex);
    // When the monitor's areas cannot be read, the window keeps its geometry. Otherwise it covers
    // the full bounds, not the work area: a 1920x1080 monitor at (1920, 0) gives left 1920, top 0,
    // width 1920, height 1080.
    if (const std::optional<MonitorAreas> areas = MonitorList::areasOf(monitor)) {
        const ScreenRect& bounds = areas->bounds;
        SetWindowPos(window, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
                     SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    // Refreshed again after the style and position changes above.
    FrameStyle::refresh(window);
    // Unlike the primary window, the secondary window stays visible to screen capture.
    setCaptureAffinity(window, WDA_NONE);
}

void WindowInterceptor::_configure(HWND window) {
    if (!IsWindow(window)) return;
    SetPropW(window, L"NonRudeHWND", reinterpret_cast<HANDLE>(1));
    // Logged before and after its view child is subclassed, so the log shows both states.
    _hostWindows.logViewChild(window);
    _hostWindows.subclassViewChild(window);
    _hostWindows.logViewChild(window);
    // Covers windows whose subclass failed during creation; here the frame is refreshed before the
    // glass is extended, the reverse of _subclassAndFrame.
    if (!_hostWindows.isSubclassed(window)) {
        if (!_hostWindows.subclass(window)) return;
        _frame.apply(window);
        FrameStyle::refresh(window);
        _frame.extendGlass(window);
    }
    // Started whether or not the window was already subclassed; only a failed subclass returns
    // before it.
    SetTimer(window, kFrameCheckTimer, 100, nullptr);
}

void WindowInterceptor::_onDestroying(HWND window) {
    // Without a listener, the core is not told about the destruction either.
    if (!_listening()) return;
    // The core forgets the handle before the event goes out.
    _core.forgetDestroyedWindow(toHandle(window));
    _hostWindows.setTransparent(window, false);

    // The hook runs before destruction, so the class, title and geometry can still be read.
    const WindowSnapshot snapshot = snapshotOf(window);
    // Milliseconds since the system started.
    const auto now = static_cast<std::int64_t>(GetTickCount64());
    _core.windowEvents()->send(destroyedEvent(snapshot, now));
}

}  // namespace quorvel::host::win32
