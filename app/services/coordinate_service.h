#pragma once

#include <QCoroTask>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/callback_list.h"
#include "base/errors.h"
#include "models/coordinate_system.h"
#include "models/geometry.h"
#include "services/display_info.h"

namespace quorvel {

class WindowManagerService;

// A window was registered under a display id that the cache does not hold.
class DisplayNotFoundException : public DescribedError {
  public:
    explicit DisplayNotFoundException(const std::string& displayId);

    const std::string& displayId() const { return _displayId; }

  private:
    std::string _displayId;
};

// The application's picture of the displays: one coordinate system per display of
// the host's list, the virtual desktop's bounds and the display of each registered
// window. Refreshed every 5 seconds and on demand; listeners hear of each change
// before the cache is replaced, so a listener still sees the old displays. UI thread only.
class CoordinateService {
  public:
    // The system is the one cached before the change; none for an added display and
    // for a primary change.
    using DisplayChangeListener =
        std::function<void(DisplayChangeType type, const std::string& displayId,
                           const std::optional<DisplayCoordinateSystem>& system)>;

    static constexpr std::chrono::milliseconds kRefreshInterval{5000};

    // The process's one instance, made on first use.
    static CoordinateService& instance();

    explicit CoordinateService(std::chrono::milliseconds refreshInterval = kRefreshInterval);
    CoordinateService(const CoordinateService&) = delete;
    CoordinateService& operator=(const CoordinateService&) = delete;

    // Reads the displays once; later calls do nothing. A failing first read leaves the
    // service uninitialised and raises, so the next call tries again.
    QCoro::Task<> initialize(WindowManagerService& service);
    bool isInitialized() const { return _isInitialized; }

    // Raises StateError before initialize; every refresh restarts the periodic one.
    QCoro::Task<> refreshDisplays();
    // Refreshes, then re-derives the display of every registered window.
    QCoro::Task<> forceRefresh();

    ListenerToken addDisplayChangeListener(DisplayChangeListener listener);
    void removeDisplayChangeListener(ListenerToken token);

    std::optional<DisplayCoordinateSystem> getSystem(const std::string& displayId) const;
    std::optional<DisplayCoordinateSystem> getSystemByIndex(int displayIndex) const;
    // In the order of the host's last list.
    const std::vector<DisplayCoordinateSystem>& displays() const { return _displays; }
    int displayCount() const { return static_cast<int>(_displays.size()); }
    // Raises StateError "No displays available" while no display is cached.
    Rect virtualScreenBounds() const;

    // Raises DisplayNotFoundException when the id is not cached.
    void registerWindow(std::int64_t hwnd, const std::string& displayId);
    void unregisterWindow(std::int64_t hwnd);
    std::optional<std::string> getWindowDisplayId(std::int64_t hwnd) const;
    // Maps the window to the display it overlaps most; true when that changed its
    // mapping. Never raises.
    QCoro::Task<bool> updateWindowDisplay(std::int64_t hwnd);
    // The display with the largest overlap; on a tie the one listed first.
    std::optional<std::string> getDisplayIdForWindowFrame(const Rect& frame) const;

    bool loggingEnabled() const { return _loggingEnabled; }
    void setLoggingEnabled(bool enabled) { _loggingEnabled = enabled; }

  private:
    void _log(const std::string& message) const;
    void _detectChanges(const std::vector<DisplayInfo>& displays);
    void _notify(DisplayChangeType type, const std::string& displayId,
                 const std::optional<DisplayCoordinateSystem>& system);
    void _rebuildCache(const std::vector<DisplayInfo>& displays);
    void _setWindowDisplay(std::int64_t hwnd, const std::string& displayId);
    QCoro::Task<> _refreshOnTimer();

    WindowManagerService* _windowService = nullptr;
    std::vector<DisplayCoordinateSystem> _displays;
    std::map<int, std::string> _displayIdByIndex;
    // In registration order; a new mapping of a window keeps its place.
    std::vector<std::pair<std::int64_t, std::string>> _windowDisplays;
    std::optional<Rect> _virtualScreenBounds;
    std::optional<std::string> _primaryDisplayId;
    bool _isInitialized = false;
    bool _loggingEnabled = false;
    CallbackList<DisplayChangeType, const std::string&,
                 const std::optional<DisplayCoordinateSystem>&>
        _listeners;
    QTimer _refreshTimer;
};

}  // namespace quorvel
