#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/host_contract.h"
#include "host/window_backend.h"

namespace quorvel::host {

// 0 for a title without "(Display <N>)"; else N - 1, so "(Display 0)" gives -1.
std::int32_t parseDisplayIndexFromTitle(const std::string& title);

struct OverlayConfig {
    bool focusable = false;
    bool passthrough = true;
    bool activateOnShow = false;
};

// The host's tables of the windows it tracks and of the titles registered through
// the method channel. A tracked window keeps its index for life: a destroyed
// window leaves an empty slot, only closeWindow removes the slot.
class WindowRegistry {
  public:
    enum class Role { primary, secondary, other };

    // Tracks a window not yet tracked and returns its role by title; empty when
    // the window was tracked already.
    std::optional<Role> track(WindowHandle window, const std::string& title);
    // A destroyed window: its slot stays, empty.
    void forgetDestroyed(WindowHandle window);
    // A closed window: its slot goes and the later windows move up.
    void forgetClosed(WindowHandle window);

    std::optional<std::int32_t> indexOf(WindowHandle window) const;
    std::optional<WindowHandle> primaryWindow() const { return _primary; }
    const std::vector<WindowHandle>& secondaryWindows() const { return _secondaries; }
    std::optional<WindowHandle> firstSecondaryWindow() const { return _firstSecondary; }
    bool isSecondary(WindowHandle window) const;

    void registerTitleless(const std::string& title) { _titlelessTitles.insert(title); }
    void registerPanel(const std::string& title) { _panelTitles.insert(title); }
    void registerOverlay(const std::string& title, OverlayConfig config) {
        _overlayConfigs[title] = config;
    }
    bool isTitleless(const std::string& title) const { return _titlelessTitles.contains(title); }
    bool isPanelTitle(const std::string& title) const { return _panelTitles.contains(title); }
    std::optional<OverlayConfig> overlayConfig(const std::string& title) const;

    void addPanel(WindowHandle window) { _panelWindows.insert(window); }
    bool isPanel(WindowHandle window) const { return _panelWindows.contains(window); }
    const std::set<WindowHandle>& panelWindows() const { return _panelWindows; }

  private:
    void _forgetRoles(WindowHandle window);

    std::vector<std::optional<WindowHandle>> _tracked;
    std::map<WindowHandle, std::int32_t> _indexByHandle;
    std::optional<WindowHandle> _primary;
    std::vector<WindowHandle> _secondaries;
    std::optional<WindowHandle> _firstSecondary;
    std::set<std::string> _titlelessTitles;
    std::set<std::string> _panelTitles;
    std::map<std::string, OverlayConfig> _overlayConfigs;
    std::set<WindowHandle> _panelWindows;
};

// The pen drag armed by startStylusDragging: the window follows the first pen
// that moves until that pen lifts or leaves.
struct StylusDrag {
    bool active = false;
    std::optional<WindowHandle> window;
    std::int64_t pointer = 0;  // 0 until the first pen latches
    ScreenPoint startPoint;
    ScreenPoint startOrigin;

    void clear() {
        active = false;
        window.reset();
        pointer = 0;
    }
};

}  // namespace quorvel::host
