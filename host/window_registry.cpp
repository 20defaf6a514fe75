#include "host/window_registry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace quorvel::host {

std::int32_t parseDisplayIndexFromTitle(const std::string& title) {
    const std::string marker = contract::kDisplayNumberMarker;
    if (title.size() <= 8) return 0;
    const std::size_t markerAt = title.find(marker);
    if (markerAt == std::string::npos) return 0;
    const std::size_t numberAt = markerAt + marker.size();
    if (numberAt >= title.size()) return 0;
    const std::size_t closeAt = title.find(')', numberAt);
    if (closeAt == std::string::npos) return 0;

    const std::string number = title.substr(numberAt, closeAt - numberAt);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(number.c_str(), &end, 10);
    if (end == number.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return 0;
    }
    return static_cast<std::int32_t>(value - 1);
}

std::optional<WindowRegistry::Role> WindowRegistry::track(WindowHandle window,
                                                          const std::string& title) {
    if (_indexByHandle.contains(window)) return std::nullopt;
    _indexByHandle[window] = static_cast<std::int32_t>(_tracked.size());
    _tracked.emplace_back(window);

    if (title.find(contract::kToolbarTitle) != std::string::npos) {
        _primary = window;
        return Role::primary;
    }
    if (title.find(contract::kOverlayTitle) != std::string::npos) {
        if (!_firstSecondary) _firstSecondary = window;
        _secondaries.push_back(window);
        return Role::secondary;
    }
    return Role::other;
}

void WindowRegistry::forgetDestroyed(WindowHandle window) {
    _forgetRoles(window);
    const auto entry = _indexByHandle.find(window);
    if (entry == _indexByHandle.end()) return;
    _tracked[static_cast<std::size_t>(entry->second)].reset();
    _indexByHandle.erase(entry);
}

void WindowRegistry::forgetClosed(WindowHandle window) {
    _forgetRoles(window);
    _panelWindows.erase(window);
    const auto entry = _indexByHandle.find(window);
    if (entry == _indexByHandle.end()) return;
    const std::int32_t closedIndex = entry->second;
    _tracked.erase(_tracked.begin() + closedIndex);
    _indexByHandle.erase(entry);
    for (auto& [handle, index] : _indexByHandle) {
        if (index > closedIndex) --index;
    }
}

std::optional<std::int32_t> WindowRegistry::indexOf(WindowHandle window) const {
    const auto entry = _indexByHandle.find(window);
    if (entry == _indexByHandle.end()) return std::nullopt;
    return entry->second;
}

bool WindowRegistry::isSecondary(WindowHandle window) const {
    return std::ranges::find(_secondaries, window) != _secondaries.end();
}

std::optional<OverlayConfig> WindowRegistry::overlayConfig(const std::string& title) const {
    const auto entry = _overlayConfigs.find(title);
    if (entry == _overlayConfigs.end()) return std::nullopt;
    return entry->second;
}

void WindowRegistry::_forgetRoles(WindowHandle window) {
    if (_primary == window) _primary.reset();
    if (std::erase(_secondaries, window) > 0 && _firstSecondary == window) {
        _firstSecondary =
            _secondaries.empty() ? std::nullopt : std::optional<WindowHandle>(_secondaries.front());
    }
}

}  // namespace quorvel::host
