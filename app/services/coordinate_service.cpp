/*
 * Keeps the cached coordinate systems of the displays in step with the host's display list, and
 * tracks which display each registered window belongs to. A refresh asks the window manager
 * service for the displays and reports every difference to the listeners while the old cache is
 * still in place. It then rebuilds the cache and restarts the periodic timer, whose ticks run the
 * same refresh as a detached task. Window mappings are a list of handle and display id pairs. They
 * are filled by registerWindow, and by updateWindowDisplay, which picks the display that overlaps
 * the window's frame most.
 */
#include "services/coordinate_service.h"

#include <QPointer>
#include <algorithm>

#include "base/errors.h"
#include "base/log.h"
#include "services/host_map.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"

namespace quorvel {

namespace {

const LogTag log("[CoordinateService]");

// Failures are written whatever the verbose setting says.
void logFailure(const std::string& message) {
    log.line("ERROR: " + message);
}

std::string displayIdOf(const DisplayInfo& display) {
    return handleText(display.id);
}

DisplayCoordinateSystem systemOf(const DisplayInfo& display, int index) {
    // Both scale factors come from the horizontal DPI over 96, so a display at 144 dpi gets 1.5
    // and one at 96 dpi gets 1.0. _detectChanges compares against the same quotient, so the two
    // must stay alike.
    const double scale = display.dpiX / 96.0;
    return {displayIdOf(display), index, display.bounds, scale, scale, display.isPrimary};
}

double overlapArea(const Rect& a, const Rect& b) {
    const Rect overlap{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
    // Rectangles that only touch or do not meet give a zero or negative extent and count as no
    // overlap. For example, (0,0,100,100) and (50,50,200,200) overlap in (50,50,100,100), area
    // 2500, while (0,0,100,100) and (100,0,200,100) give 0.
    if (!(overlap.left < overlap.right) || !(overlap.top < overlap.bottom)) return 0.0;
    return overlap.width() * overlap.height();
}

}  // namespace

DisplayNotFoundException::DisplayNotFoundException(const std::string& displayId)
    : DescribedError("DisplayNotFoundException: Display \"" + displayId + "\" not found"),
      _displayId(displayId) {}

CoordinateService& CoordinateService::instance() {
    // Lives for the whole process, like its refresh timer.
    static auto* const service = new CoordinateService();
    return *service;
}

CoordinateService::CoordinateService(std::chrono::milliseconds refreshInterval) {
    // Only the interval is set here; the timer first runs once a refresh has succeeded, so nothing
    // ticks before initialize.
    _refreshTimer.setInterval(refreshInterval);
    QObject::connect(&_refreshTimer, &QTimer::timeout, [this] {
        detachTask(_refreshOnTimer(), "CoordinateService", "the periodic display refresh");
    });
}

void CoordinateService::_log(const std::string& message) const {
    if (_loggingEnabled) log.line(message);
}

QCoro::Task<> CoordinateService::initialize(WindowManagerService& service) {
    // A second call while the first read is still awaited passes this check and reads again,
    // because the flag is set only after the read.
    if (_isInitialized) co_return;
    // Stored before the read, so refreshDisplays stops raising StateError even when this first
    // read fails.
    _windowService = &service;
    co_await refreshDisplays();
    _isInitialized = true;
    _log("CoordinateService initialized with " + std::to_string(_displays.size()) + " displays");
}

QCoro::Task<> CoordinateService::refreshDisplays() {
    if (!_windowService) {
        throw StateError("CoordinateService not initialized. Call initialize() first.");
    }
    // The periodic refresh is not awaited by anyone, so the service may be gone by the
    // time the host answers.
    const QPointer<QTimer> alive(&_refreshTimer);
    try {
        const auto displays = co_await _windowService->getDisplays();
        if (!alive) co_return;
        // Changes are reported first, while getSystem and _displays still hold the old cache;
        // rebuilding first would hide every change from the comparison.
        _detectChanges(displays);
        _rebuildCache(displays);
        // The first success starts the periodic refresh, and each later success pushes the next
        // tick a full interval away; a failed read leaves the timer as it was.
        _refreshTimer.start();
    } catch (const std::exception& error) {
        logFailure("Failed to refresh displays: " + errorText(error));
        // Rethrown so initialize stays uninitialised and on-demand callers see the error; only the
        // timer's wrapper swallows it.
        throw;
    }
}

QCoro::Task<> CoordinateService::_refreshOnTimer() {
    try {
        co_await refreshDisplays();
    } catch (const std::exception&) {
        // Already logged; the next tick tries again.
    }
}

void CoordinateService::_detectChanges(const std::vector<DisplayInfo>& displays) {
    // Displays missing from the new list are reported first, each with the system it had in the
    // cache.
    for (const auto& system : _displays) {
        const bool stillThere = std::ranges::any_of(
            displays, [&system](const DisplayInfo& d) { return displayIdOf(d) == system.id(); });
        if (stillThere) continue;
        _notify(DisplayChangeType::removed, system.id(), system);
        _log("Display removed: " + system.id());
    }
    for (const auto& display : displays) {
        const std::string id = displayIdOf(display);
        const auto old = getSystem(id);
        // For each id, at most one of added, geometryChanged or dpiChanged is reported per
        // refresh, because bounds are checked before scale.
        if (!old) {
            _notify(DisplayChangeType::added, id, std::nullopt);
            _log("Display added: " + id);
        } else if (old->bounds() != display.bounds) {
            // A display that moved and changed DPI at once counts as moved.
            _notify(DisplayChangeType::geometryChanged, id, old);
            _log("Display geometry changed: " + id);
        } else if (old->scale() != display.dpiX / 96.0) {
            _notify(DisplayChangeType::dpiChanged, id, old);
            _log("Display DPI changed: " + id);
        }
    }
    const auto primary = std::ranges::find_if(displays, &DisplayInfo::isPrimary);
    // With no display marked primary, the last known primary id is kept and nothing is reported.
    if (primary == displays.end()) return;
    const std::string primaryId = displayIdOf(*primary);
    // The first primary seen is only recorded; a later, different primary is reported under the
    // new id with no system.
    if (_primaryDisplayId && *_primaryDisplayId != primaryId) {
        _notify(DisplayChangeType::primaryChanged, primaryId, std::nullopt);
        _log("Primary display changed from " + *_primaryDisplayId + " to " + primaryId);
    }
    _primaryDisplayId = primaryId;
}

void CoordinateService::_notify(DisplayChangeType type, const std::string& displayId,
                                const std::optional<DisplayCoordinateSystem>& system) {
    _listeners.call(type, displayId, system);
}

ListenerToken CoordinateService::addDisplayChangeListener(DisplayChangeListener listener) {
    // One listener's failure must not keep the others from hearing of the change.
    return _listeners.add(
        [listener = std::move(listener)](DisplayChangeType type, const std::string& displayId,
                                         const std::optional<DisplayCoordinateSystem>& system) {
            try {
                listener(type, displayId, system);
            } catch (const std::exception& error) {
                logFailure("Display change listener error: " + errorText(error));
            }
        });
}

void CoordinateService::removeDisplayChangeListener(ListenerToken token) {
    _listeners.remove(token);
}

void CoordinateService::_rebuildCache(const std::vector<DisplayInfo>& displays) {
    _displays.clear();
    _displayIdByIndex.clear();
    for (std::size_t position = 0; position < displays.size(); ++position) {
        // The index is the display's position in the host's list, so getSystemByIndex follows that
        // order.
        const int index = static_cast<int>(position);
        auto system = systemOf(displays[position], index);
        _displayIdByIndex[index] = system.id();
        const auto same = std::ranges::find_if(
            _displays, [&system](const auto& cached) { return cached.id() == system.id(); });
        // A repeated id keeps its first place and takes the later values.
        if (same != _displays.end()) {
            *same = std::move(system);
        } else {
            _displays.push_back(std::move(system));
        }
    }
    // Reset first, so an empty list leaves virtualScreenBounds raising rather than giving stale
    // bounds.
    _virtualScreenBounds.reset();
    if (_displays.empty()) return;
    Rect bounds = _displays.front().bounds();
    // The bounds are the union of all displays: a 1920x1080 display at the origin and one at
    // (-1280, 0, 0, 1024) give (-1280, 0, 1920, 1080).
    for (const auto& system : _displays) {
        bounds = {std::min(bounds.left, system.bounds().left),
                  std::min(bounds.top, system.bounds().top),
                  std::max(bounds.right, system.bounds().right),
                  std::max(bounds.bottom, system.bounds().bottom)};
    }
    _virtualScreenBounds = bounds;
}

QCoro::Task<> CoordinateService::forceRefresh() {
    _log("Force refreshing displays due to configuration change");
    co_await refreshDisplays();
    // A copy, because the awaits below let other code register or unregister windows, which would
    // disturb a loop over the live list.
    const auto mappings = _windowDisplays;
    for (const auto& [hwnd, oldId] : mappings) {
        try {
            // A window whose frame cannot be read, or that overlaps no display, keeps its old
            // mapping.
            if (co_await updateWindowDisplay(hwnd)) {
                _log("Window " + handleText(hwnd) + " moved from " + oldId + " to " +
                     getWindowDisplayId(hwnd).value_or("null") + " after display change");
            }
        } catch (const std::exception& error) {
            logFailure("Failed to revalidate window " + handleText(hwnd) + ": " + errorText(error));
        }
    }
}

std::optional<DisplayCoordinateSystem> CoordinateService::getSystem(
    const std::string& displayId) const {
    const auto found = std::ranges::find_if(
        _displays, [&displayId](const auto& system) { return system.id() == displayId; });
    if (found == _displays.end()) return std::nullopt;
    // A copy of the cached system, so it stays valid across later rebuilds.
    return *found;
}

std::optional<DisplayCoordinateSystem> CoordinateService::getSystemByIndex(int displayIndex) const {
    const auto found = _displayIdByIndex.find(displayIndex);
    if (found == _displayIdByIndex.end()) return std::nullopt;
    // The index resolves through the id, so a repeated id's later position yields the merged
    // entry.
    return getSystem(found->second);
}

Rect CoordinateService::virtualScreenBounds() const {
    if (!_virtualScreenBounds) throw StateError("No displays available");
    return *_virtualScreenBounds;
}

void CoordinateService::registerWindow(std::int64_t hwnd, const std::string& displayId) {
    if (!getSystem(displayId)) throw DisplayNotFoundException(displayId);
    _setWindowDisplay(hwnd, displayId);
    _log("Window " + handleText(hwnd) + " registered to display " + displayId);
}

void CoordinateService::_setWindowDisplay(std::int64_t hwnd, const std::string& displayId) {
    const auto found = std::ranges::find_if(
        _windowDisplays, [hwnd](const auto& mapping) { return mapping.first == hwnd; });
    // Registering a window again replaces its display id in place.
    if (found != _windowDisplays.end()) {
        found->second = displayId;
    } else {
        _windowDisplays.emplace_back(hwnd, displayId);
    }
}

void CoordinateService::unregisterWindow(std::int64_t hwnd) {
    // An unknown handle is ignored, and the line is logged either way.
    std::erase_if(_windowDisplays, [hwnd](const auto& mapping) { return mapping.first == hwnd; });
    _log("Window " + handleText(hwnd) + " unregistered");
}

std::optional<std::string> CoordinateService::getWindowDisplayId(std::int64_t hwnd) const {
    const auto found = std::ranges::find_if(
        _windowDisplays, [hwnd](const auto& mapping) { return mapping.first == hwnd; });
    if (found == _windowDisplays.end()) return std::nullopt;
    return found->second;
}

QCoro::Task<bool> CoordinateService::updateWindowDisplay(std::int64_t hwnd) {
    // Before initialize there is no service to ask, so the answer is false.
    if (!_windowService) co_return false;
    try {
        const auto frame = co_await _windowService->getWindowFrameTopLeft(hwnd);
        if (!frame) co_return false;
        const auto displayId = getDisplayIdForWindowFrame(frame->toRect());
        if (!displayId) co_return false;
        const auto oldId = getWindowDisplayId(hwnd);
        // A window never registered has no old id, so any found display differs and the window
        // gains a mapping here.
        if (oldId == displayId) co_return false;
        _setWindowDisplay(hwnd, *displayId);
        _log("Window " + handleText(hwnd) + " moved from " + oldId.value_or("null") + " to " +
             *displayId);
        co_return true;
    } catch (const std::exception& error) {
        logFailure("Failed to update window display: " + errorText(error));
    }
    co_return false;
}

std::optional<std::string> CoordinateService::getDisplayIdForWindowFrame(const Rect& frame) const {
    std::optional<std::string> best;
    double bestArea = 0.0;
    for (const auto& system : _displays) {
        const double area = overlapArea(frame, system.bounds());
        // Strictly greater keeps the earlier display on a tie and leaves the answer empty when
        // nothing overlaps. A frame (1800,0,2000,100) over displays (0,0,1920,1080) and
        // (1920,0,3840,1080) overlaps them by 12000 and 8000, so the first display wins.
        if (area > bestArea) {
            bestArea = area;
            best = system.id();
        }
    }
    return best;
}

}  // namespace quorvel
