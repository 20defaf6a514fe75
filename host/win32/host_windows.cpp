/*
 * Subclasses the engine's top-level host windows and their view children to enforce the host's
 * rules for frames, visibility and z-order. subclass and subclassViewChild replace each window's
 * procedure with _dispatch and save the previous one in _hostProcs or _viewChildProcs. The static
 * _dispatch finds the object through _current and forwards to _onHostMessage or
 * _onViewChildMessage, which pass messages on through the saved procedure. Host windows stay
 * hidden until showWhenReady marks them in _ready, and the frameless modes are enforced on style
 * changes. enforcePrimaryAboveSecondary makes the secondaries, then the panels, then the primary
 * topmost.
 */
#include "host/win32/host_windows.h"

#include <vector>

#include "host/host_log.h"
#include "host/win32/win32_text.h"
#include "host/win32/window_snapshot.h"
#include "host/window_manager.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");
const LogTag viewLog("[ENGINEVIEW]");

// Handled next to WM_NCPAINT: in the frameless modes they return 0 and never reach the previous
// procedure.
constexpr UINT kNcUahDrawCaption = 0x00AE;
constexpr UINT kNcUahDrawFrame = 0x00AF;
constexpr UINT kNoMoveSizeActivate = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
// Any of these bits means the window still draws a caption or a border; WS_CAPTION is WS_BORDER |
// WS_DLGFRAME.
constexpr LONG_PTR kCaptionParts = WS_BORDER | WS_DLGFRAME | WS_SYSMENU;

struct ChildSearch {
    const std::wstring* className;
    HWND found;
};

BOOL CALLBACK findViewChildProc(HWND child, LPARAM search) {
    auto* state = reinterpret_cast<ChildSearch*>(search);
    wchar_t name[256] = {};
    // A class name longer than 255 characters is cut and cannot match; FALSE stops the walk at the
    // first match, and the walk includes descendants deeper than direct children.
    if (GetClassNameW(child, name, 256) > 0 && *state->className == name) {
        state->found = child;
        return FALSE;
    }
    return TRUE;
}

std::string rectText(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ") " +
           std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

const char* sizeReason(WPARAM reason) {
    switch (reason) {
        case SIZE_RESTORED:
            return "RESTORED";
        case SIZE_MINIMIZED:
            return "MINIMIZED";
        case SIZE_MAXIMIZED:
            return "MAXIMIZED";
        default:
            return "OTHER";
    }
}

std::string positionFlagNames(UINT flags) {
    std::string names;
    if (flags & SWP_NOSIZE) names += " NOSIZE";
    if (flags & SWP_NOMOVE) names += " NOMOVE";
    if (flags & SWP_FRAMECHANGED) names += " FRAMECHANGED";
    return names;
}

}  // namespace

HostWindows* HostWindows::_current = nullptr;

HostWindows::HostWindows(WindowManager& core, FrameStyle& frame, DwmFunctions& dwm, PenInput& pen,
                         EngineWindowClasses classes)
    : _core(core), _frame(frame), _dwm(dwm), _pen(pen), _classes(std::move(classes)) {
    _current = this;
}

HostWindows::~HostWindows() {
    // Windows that outlive the window manager go back to their own procedures.
    for (const auto& [window, procedure] : _hostProcs) {
        if (IsWindow(window)) {
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
        }
    }
    for (const auto& [window, procedure] : _viewChildProcs) {
        if (IsWindow(window)) {
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
        }
    }
    if (_current == this) _current = nullptr;
}

// Returns false when the current procedure cannot be read or the swap fails; in both cases no
// previous procedure is kept.
bool HostWindows::subclass(HWND window) {
    return _replaceProcedure(_hostProcs, window,
                             _dispatch<&HostWindows::_hostProcs, &HostWindows::_onHostMessage>);
}

HWND HostWindows::findViewChild(HWND host) const {
    ChildSearch search{&_classes.viewChild, nullptr};
    EnumChildWindows(host, findViewChildProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void HostWindows::logViewChild(HWND host) const {
    HWND child = findViewChild(host);
    if (child == nullptr) {
        viewLog.line("No view child in host window " + hexHandle(toHandle(host)));
        return;
    }
    viewLog.line("View child " + hexHandle(toHandle(child)) + " at " + rectText(child));
}

void HostWindows::subclassViewChild(HWND host) {
    HWND child = findViewChild(host);
    if (child == nullptr) {
        viewLog.line("View child not found for host window " + hexHandle(toHandle(host)));
        return;
    }
    // Already subclassed: a second swap would save _dispatch itself as the previous procedure, and
    // each message would then call _dispatch again without end.
    if (_viewChildProcs.contains(child)) return;
    if (!_replaceProcedure(
            _viewChildProcs, child,
            _dispatch<&HostWindows::_viewChildProcs, &HostWindows::_onViewChildMessage>)) {
        viewLog.error("Failed to subclass the view child: " + std::to_string(GetLastError()));
    }
}

bool HostWindows::isReady(HWND window) const {
    const auto entry = _ready.find(window);
    return entry != _ready.end() && entry->second;
}

void HostWindows::showWhenReady(HWND window) {
    if (isReady(window)) return;
    // _ready is set before ShowWindow because the show's own messages are filtered through
    // isReady.
    _ready[window] = true;
    ShowWindow(window, SW_SHOW);
    const bool primary = _core.registry().primaryWindow() == toHandle(window);
    // Only the primary window goes into the topmost band; any other window goes to the top of the
    // non-topmost windows.
    SetWindowPos(window, primary ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (primary) enforcePrimaryAboveSecondary();
}

void HostWindows::setTransparent(HWND window, bool transparent) {
    if (transparent) {
        _transparent.insert(window);
    } else {
        _transparent.erase(window);
    }
}

std::string HostWindows::_neighbours(HWND primary, HWND firstSecondary) const {
    return "Primary prev=" + hexHandle(toHandle(GetWindow(primary, GW_HWNDPREV))) +
           " next=" + hexHandle(toHandle(GetWindow(primary, GW_HWNDNEXT))) +
           ", first secondary=" + hexHandle(toHandle(firstSecondary));
}

void HostWindows::enforcePrimaryAboveSecondary() {
    const WindowRegistry& registry = _core.registry();
    // _zOrderBusy blocks a nested call while the SetWindowPos calls below are in progress.
    if (_zOrderBusy || !registry.primaryWindow()) return;
    HWND primary = toHwnd(*registry.primaryWindow());
    if (!IsWindow(primary)) return;
    std::vector<HWND> secondaries;
    for (const WindowHandle handle : registry.secondaryWindows()) {
        if (IsWindow(toHwnd(handle))) secondaries.push_back(toHwnd(handle));
    }
    if (secondaries.empty()) return;

    _zOrderBusy = true;
    log.line("Z-order before: " + _neighbours(primary, secondaries.front()));
    for (HWND secondary : secondaries) {
        // Dropping each secondary out of the topmost band and back in places it at the top of that
        // band again.
        SetWindowPos(secondary, HWND_NOTOPMOST, 0, 0, 0, 0, kNoMoveSizeActivate);
        SetWindowPos(secondary, HWND_TOPMOST, 0, 0, 0, 0, kNoMoveSizeActivate);
    }
    for (const WindowHandle panel : registry.panelWindows()) {
        if (IsWindow(toHwnd(panel))) {
            SetWindowPos(toHwnd(panel), HWND_TOPMOST, 0, 0, 0, 0, kNoMoveSizeActivate);
        }
    }
    // The primary comes last, so it ends up above the secondaries and panels raised just before
    // it.
    SetWindowPos(primary, HWND_TOPMOST, 0, 0, 0, 0, kNoMoveSizeActivate);
    log.line("Z-order after: " + _neighbours(primary, secondaries.front()));
    log.line("Ensured primary window stays above " + std::to_string(secondaries.size()) +
             " secondary window(s)");
    _zOrderBusy = false;
}

void HostWindows::_sendMoved(HWND window) {
    HostEventStream* events = _core.windowEvents();
    if (events == nullptr || !events->hasListener()) return;
    events->send(movedEvent(snapshotOf(window)));
}

bool HostWindows::_hasFrameParts(HWND window) const {
    return (GetWindowLongPtrW(window, GWL_STYLE) & kCaptionParts) != 0;
}

template <HostWindows::Procedures HostWindows::*procedures, HostWindows::Handler handler>
LRESULT CALLBACK HostWindows::_dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (_current != nullptr) {
        const Procedures& known = _current->*procedures;
        // A window missing from the table, or a call after _current is cleared, goes to
        // DefWindowProcW, since no previous procedure is known for it.
        if (const auto entry = known.find(window); entry != known.end()) {
            return (_current->*handler)(entry->second, window, message, wParam, lParam);
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool HostWindows::_replaceProcedure(Procedures& procedures, HWND window, WNDPROC replacement) {
    const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (previous == nullptr) return false;
    // The previous procedure is saved before the swap, so a message that reaches the new procedure
    // right after the swap can find it; the previous value is not null, so a return of 0 from the
    // swap means it failed.
    procedures[window] = previous;
    if (SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacement)) == 0) {
        procedures.erase(window);
        return false;
    }
    return true;
}

LRESULT HostWindows::_onHostMessage(WNDPROC previous, HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) {
    const auto passOn = [&] { return CallWindowProcW(previous, window, message, wParam, lParam); };
    const bool framed = _frame.framesWindows();
    switch (message) {
        case WM_DESTROY:
            // Both entries are dropped, so a new window that reuses this handle starts unready and
            // unsubclassed.
            _hostProcs.erase(window);
            _ready.erase(window);
            return passOn();
        case WM_ACTIVATE: {
            const WindowRegistry& registry = _core.registry();
            const WindowHandle handle = toHandle(window);
            // Activation can raise a window over the others, so the rule is applied again through
            // a posted message once activation has finished, not from inside it.
            if (registry.isSecondary(handle) ||
                (registry.primaryWindow() == handle && !registry.secondaryWindows().empty())) {
                PostMessageW(window, kEnforceZOrderMessage, 0, 0);
            }
            return passOn();
        }
        case WM_SETTEXT:
        case WM_SETICON: {
            // The default handling repaints the frame of a visible window, which
            // would flash a window still waiting to be shown.
            const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
            SetWindowLongPtrW(window, GWL_STYLE, style & ~WS_VISIBLE);
            const LRESULT result = passOn();
            SetWindowLongPtrW(window, GWL_STYLE, style);
            return result;
        }
        case WM_SHOWWINDOW:
            // Until the window is ready, show requests are swallowed and never reach the previous
            // procedure.
            return isReady(window) ? passOn() : 0;
        case WM_WINDOWPOSCHANGING: {
            auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
            if (!isReady(window) && (position->flags & SWP_SHOWWINDOW)) {
                // A show that arrives inside a position change is turned into a hide until the
                // window is ready.
                position->flags = (position->flags & ~SWP_SHOWWINDOW) | SWP_HIDEWINDOW;
            }
            return passOn();
        }
        case WM_WINDOWPOSCHANGED: {
            const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!isReady(window) && (position->flags & SWP_SHOWWINDOW)) return 0;
            // Only actual moves are reported, as a snapshot of the window sent to any listener.
            if (!(position->flags & SWP_NOMOVE)) _sendMoved(window);
            return passOn();
        }
        case WM_STYLECHANGING:
            if (wParam == static_cast<WPARAM>(GWL_STYLE) && framed) {
                auto* styles = reinterpret_cast<STYLESTRUCT*>(lParam);
                // In the frameless modes the new style is rewritten before it takes effect; for
                // example, mode 2 strips the caption and the resize border from any style set on
                // the window. In every case the previous procedure never sees this message.
                styles->styleNew = static_cast<DWORD>(_frame.styleFor(styles->styleNew));
            }
            return 0;
        case WM_STYLECHANGED:
            return _onStyleChanged(previous, window, wParam, lParam);
        case WM_NCCALCSIZE:
            // Returning 0 for wParam TRUE makes the whole window rectangle the client area, so no
            // system frame remains.
            return framed && wParam == TRUE ? 0 : passOn();
        case WM_NCHITTEST: {
            const LRESULT hit = passOn();
            // Only the toolbar moves by its frame: where its view child leaves the
            // frame showing, the grip is.
            const bool grip =
                framed && hit == HTCLIENT && _core.registry().primaryWindow() == toHandle(window);
            // For example, a hit in the primary window's client area that reaches this host window
            // and not its view child becomes HTCAPTION, so it drags the window.
            return grip ? HTCAPTION : hit;
        }
        case WM_NCPAINT:
            if (!framed) return passOn();
            // The previous procedure is bypassed: with composition on, the default handler paints;
            // without it, nothing is painted.
            return _dwm.compositionEnabled() ? DefWindowProcW(window, WM_NCPAINT, 0, 0) : 0;
        case WM_NCACTIVATE:
            // An lParam of -1 keeps the default handling from repainting the non-client area when
            // activation changes.
            return CallWindowProcW(previous, window, message, wParam, framed ? -1 : lParam);
        case kNcUahDrawCaption:
        case kNcUahDrawFrame:
            return framed ? 0 : passOn();
        case WM_TIMER:
            return _onTimer(window, wParam);
        case WM_DPICHANGED:
            showWhenReady(window);
            return passOn();
        case kEnforceZOrderMessage:
            enforcePrimaryAboveSecondary();
            return passOn();
        default:
            return passOn();
    }
}

LRESULT HostWindows::_onStyleChanged(WNDPROC previous, HWND window, WPARAM wParam, LPARAM lParam) {
    if (wParam == static_cast<WPARAM>(GWL_STYLE) && _frame.framesWindows()) {
        const auto style = static_cast<LONG_PTR>(reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew);
        // The frame is repaired only when the new style still has caption parts, or a resize
        // border in mode 2; the style that apply sets has neither, so the nested WM_STYLECHANGED
        // does not repeat the repair.
        if ((_frame.mode() == 2 && (style & WS_THICKFRAME)) || (style & kCaptionParts)) {
            _frame.apply(window);
            FrameStyle::refresh(window);
        }
    }
    return CallWindowProcW(previous, window, WM_STYLECHANGED, wParam, lParam);
}

// Every timer is the host's: the engine sets none on its top-level windows.
LRESULT HostWindows::_onTimer(HWND window, UINT_PTR timer) {
    if (timer == kFrameCheckTimer) {
        // Both timers act once: each is killed before its work runs.
        KillTimer(window, timer);
        // A delayed check: frame parts that came back since the last style change are removed
        // again.
        if (_frame.framesWindows() && _hasFrameParts(window)) {
            _frame.apply(window);
            FrameStyle::refresh(window);
        }
    } else if (timer == kShowWhenReadyTimer) {
        KillTimer(window, timer);
        showWhenReady(window);
    }
    return 0;
}

LRESULT HostWindows::_onViewChildMessage(WNDPROC previous, HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            viewLog.line("Created at " + rectText(window));
            break;
        case WM_SIZE:
            viewLog.line("Sized at " + rectText(window) + ", client " +
                         std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)) +
                         " (" + sizeReason(wParam) + ")");
            break;
        case WM_WINDOWPOSCHANGED: {
            const UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
            viewLog.line("Position changed to " + rectText(window) + ", flags " + hexHandle(flags) +
                         positionFlagNames(flags));
            break;
        }
        case WM_DESTROY:
            _viewChildProcs.erase(window);
            viewLog.line("View child " + hexHandle(toHandle(window)) + " cleaned up");
            break;
        default:
            // Messages not logged above are first offered to pen input; when it returns a value,
            // that value is the result and the previous procedure is skipped.
            if (const std::optional<LRESULT> consumed =
                    _pen.onPointerMessage(window, message, wParam, lParam)) {
                return *consumed;
            }
            break;
    }
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace quorvel::host::win32
