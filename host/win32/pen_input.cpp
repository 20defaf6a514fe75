/*
 * Turns pen pointer messages that reach a view child into stylus events for the window manager, or
 * into window moves during a stylus drag. onPointerMessage keeps only the four pointer messages
 * from pen pointers and gives an armed drag first claim. It then sends either the coalesced
 * history of an update or the single current sample, tagged with the root window's registry index.
 * The drag state and the event stream belong to WindowManager and are shared with the code that
 * arms the drag. Messages other than updates also log an analysis of the windows involved.
 */
#include "host/win32/pen_input.h"

#include <vector>

#include "host/host_log.h"
#include "host/win32/win32_text.h"
#include "host/window_events.h"
#include "host/window_manager.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");
const LogTag penLog("[PEN_EVENT]");

constexpr UINT kPointerUpdate = 0x0245;
constexpr UINT kPointerDown = 0x0246;
constexpr UINT kPointerUp = 0x0247;
constexpr UINT kPointerLeave = 0x024A;
constexpr double kPressureScale = 1024.0;

bool inContact(const PointerInfoRecord& pointer) {
    return (pointer.pointerFlags & kPointerFlagInContact) != 0;
}

// Down, up and leave come straight from the message. Anything else counts as an update while the
// pen touches, and as hover otherwise.
StylusPhase phaseOf(UINT message, const PointerInfoRecord& pointer) {
    switch (message) {
        case kPointerDown:
            return StylusPhase::down;
        case kPointerUp:
            return StylusPhase::up;
        case kPointerLeave:
            return StylusPhase::leave;
        default:
            return inContact(pointer) ? StylusPhase::update : StylusPhase::hover;
    }
}

StylusSample sampleOf(HWND root, std::int32_t index, std::uint32_t pointerId, StylusPhase phase,
                      POINT location, const PenInfoRecord& pen, DWORD time) {
    // Pointer locations are in screen pixels; samples carry them relative to the root window's
    // client area.
    ScreenToClient(root, &location);
    // Pressure is the raw value divided by 1024, and the timestamp is the pointer's time widened
    // to 64 bits.
    return StylusSample{.phase = phase,
                        .pointerId = pointerId,
                        .x = static_cast<double>(location.x),
                        .y = static_cast<double>(location.y),
                        .pressure = pen.pressure / kPressureScale,
                        .timestampMs = static_cast<std::int64_t>(time),
                        .isInverted = (pen.penFlags & kPenFlagInverted) != 0,
                        .barrelPressed = (pen.penFlags & kPenFlagBarrel) != 0,
                        .target = toHandle(root),
                        .targetIndex = index};
}

std::string describe(HWND window) {
    if (window == nullptr) return "(null)";
    const std::string className = windowClassName(window);
    const std::string title = windowTitle(window);
    // windowClassName reports failure as "Unknown", which is shown here as "(unknown)".
    return hexHandle(toHandle(window)) + " class='" +
           (className == "Unknown" ? "(unknown)" : className) + "' title='" +
           (title.empty() ? "(no title)" : title) + "'";
}

}  // namespace

std::optional<LRESULT> PenInput::onPointerMessage(HWND viewChild, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    // Returning nullopt leaves the message to the caller's normal handling, and 0 means it was
    // consumed. That covers other messages, no listener, unreadable pointer info and non-pen
    // pointers.
    if (message != kPointerUpdate && message != kPointerDown && message != kPointerUp &&
        message != kPointerLeave) {
        return std::nullopt;
    }
    HostEventStream* stylusEvents = _core.stylusEvents();
    if (stylusEvents == nullptr || !stylusEvents->hasListener()) return std::nullopt;
    const auto pointerId = static_cast<std::uint32_t>(LOWORD(wParam));
    PointerInfoRecord pointer{};
    if (_functions.getPointerInfo == nullptr || !_functions.getPointerInfo(pointerId, &pointer) ||
        pointer.pointerType != kPointerTypePen) {
        return std::nullopt;
    }
    // While a drag has latched this pen, its messages move the window and none of them become
    // stylus events.
    if (_continueDrag(message, pointerId, pointer)) return 0;
    if (message != kPointerUpdate) _logWindowAnalysis(viewChild, message, lParam);

    HWND root = GetAncestor(viewChild, GA_ROOT);
    const std::optional<std::int32_t> index = _core.registry().indexOf(toHandle(root));
    // Windows outside the registry, and the window at index 0, get no stylus events, and their
    // messages fall through.
    if (!index || *index == 0) return std::nullopt;

    // If an update's history cannot be read, the current sample is sent instead.
    if (message == kPointerUpdate && _sendHistory(root, *index, pointerId, pointer)) return 0;
    _sendCurrent(root, *index, message, pointerId, pointer);
    // The message is consumed even when the current pen info could not be read and nothing was
    // sent.
    return 0;
}

// The drag latches the first pen that touches down while it is armed and ends
// when that pen lifts or leaves; a hovering pen never moves the window.
bool PenInput::_continueDrag(UINT message, std::uint32_t pointerId,
                             const PointerInfoRecord& pointer) {
    StylusDrag& drag = _core.stylusDrag();
    // A drag whose window no longer exists is ignored here, not cleared.
    if (!drag.active || !drag.window || !IsWindow(toHwnd(*drag.window))) return false;
    if (drag.pointer == 0) {
        // An armed drag does not latch on hover, lift or leave; those messages go on to normal
        // handling.
        if (!inContact(pointer) || message == kPointerUp || message == kPointerLeave) return false;
        drag.pointer = pointerId;
    }
    if (drag.pointer != pointerId) return false;

    // An update without contact also ends the drag, because the pen is no longer touching.
    const bool ended = message == kPointerUp || message == kPointerLeave ||
                       (message == kPointerUpdate && !inContact(pointer));
    if (ended) {
        log.line(std::string("Stylus drag ended (pointer ") +
                 (message == kPointerLeave ? "leave" : "up") + ")");
        drag.clear();
    } else if (message == kPointerUpdate) {
        // The window keeps its offset from the pen. Example: start point (400, 300), start origin
        // (100, 50) and pen now at (420, 310) move the window to (120, 60).
        SetWindowPos(toHwnd(*drag.window), nullptr,
                     pointer.pixelLocation.x - drag.startPoint.x + drag.startOrigin.x,
                     pointer.pixelLocation.y - drag.startPoint.y + drag.startOrigin.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A repeated down from the latched pen, or the message that ends the drag, is consumed without
    // a move.
    return true;
}

// The system lists the coalesced samples newest first; the application draws them
// in the order they were made.
bool PenInput::_sendHistory(HWND root, std::int32_t index, std::uint32_t pointerId,
                            const PointerInfoRecord& pointer) {
    if (_functions.getPointerPenInfoHistory == nullptr) return false;
    // Two calls are made: the first, with no buffer, only asks for the count, and the second fills
    // the buffer.
    UINT32 count = 0;
    if (!_functions.getPointerPenInfoHistory(pointerId, &count, nullptr) || count == 0) {
        return false;
    }
    std::vector<PenInfoRecord> history(count);
    if (!_functions.getPointerPenInfoHistory(pointerId, &count, history.data())) return false;
    // The second call may report fewer entries than the first, and the surplus is dropped.
    history.resize(count);
    // Every sample in the history takes the current pointer's contact state, not its own.
    const StylusPhase phase = inContact(pointer) ? StylusPhase::update : StylusPhase::hover;
    // Reverse iteration sends the oldest sample first.
    for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
        // The stream was checked for null in onPointerMessage while handling this same message.
        _core.stylusEvents()->send(
            stylusEvent(sampleOf(root, index, pointerId, phase, entry->pointerInfo.pixelLocation,
                                 *entry, entry->pointerInfo.time)));
    }
    return true;
}

bool PenInput::_sendCurrent(HWND root, std::int32_t index, UINT message, std::uint32_t pointerId,
                            const PointerInfoRecord& pointer) {
    PenInfoRecord pen{};
    if (_functions.getPointerPenInfo == nullptr || !_functions.getPointerPenInfo(pointerId, &pen)) {
        return false;
    }
    _core.stylusEvents()->send(
        stylusEvent(sampleOf(root, index, pointerId, phaseOf(message, pointer),
                             pointer.pixelLocation, pen, pointer.time)));
    return true;
}

void PenInput::_logWindowAnalysis(HWND viewChild, UINT message, LPARAM lParam) {
    HWND root = GetAncestor(viewChild, GA_ROOT);
    penLog.line("Window Analysis:");
    // Drops the first two characters of hexHandle's text and puts its own "0x" in front.
    logLine("  Message: 0x" + hexHandle(message).substr(2));
    logLine("  Source window: " + describe(viewChild));
    logLine("  Parent window: " + describe(GetParent(viewChild)));
    logLine("  Root window: " + describe(root));
    logLine("  Foreground window: " + describe(GetForegroundWindow()));
    // Each half of lParam is cast to short, so coordinates left of or above the primary monitor
    // come out negative.
    logLine("  Coordinates: (" + std::to_string(static_cast<short>(LOWORD(lParam))) + ", " +
            std::to_string(static_cast<short>(HIWORD(lParam))) + ")");
    // The index is looked up again from the root, so windows outside the registry are still
    // logged.
    const std::optional<std::int32_t> index = _core.registry().indexOf(toHandle(root));
    if (!index) {
        logLine("  -> Unknown target window (not tracked)");
    } else if (*index == 0) {
        logLine("  -> This event targets the PRIMARY window (index 0)");
    } else if (*index == 1) {
        logLine("  -> This event targets the SECONDARY window (index 1)");
    } else {
        logLine("  -> This event targets window index " + std::to_string(*index));
    }
}

}  // namespace quorvel::host::win32
