#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/channels/encodable_value.h"
#include "engine/channels/method_call.h"
#include "engine/channels/method_result.h"
#include "host/window_backend.h"
#include "host/window_registry.h"

namespace quorvel::host {

// The window manager's method channel: matches the method name against three
// groups in turn (no argument map needed; a map needed; a map with a live window
// handle needed), reads the arguments, calls the platform and answers exactly
// once with the reply or error of the method.
class WindowMethodDispatcher {
  public:
    WindowMethodDispatcher(WindowBackend& backend, WindowRegistry& registry, StylusDrag& stylusDrag)
        : _backend(backend), _registry(registry), _stylusDrag(stylusDrag) {}

    void handle(const engine::MethodCall& call, engine::MethodResult& result);

    using Arguments = engine::EncodableValue;
    using Result = engine::MethodResult;
    using GeneralHandler = void (WindowMethodDispatcher::*)(const Arguments&, Result&);
    using WindowHandler = void (WindowMethodDispatcher::*)(WindowHandle, const Arguments&, Result&);

  private:
    template <typename Handler>
    using HandlerTable = std::unordered_map<std::string_view, Handler>;
    static const HandlerTable<GeneralHandler>& _withoutMap();
    static const HandlerTable<GeneralHandler>& _withMap();
    static const HandlerTable<WindowHandler>& _withWindow();

    // Needing no map.
    void _startDragging(const Arguments&, Result&);
    void _startStylusDragging(const Arguments&, Result&);
    void _stopStylusDragging(const Arguments&, Result&);
    void _getWindowPosition(const Arguments&, Result&);
    void _showTooltip(const Arguments&, Result&);
    void _hideTooltip(const Arguments&, Result&);
    void _hideSystemCursor(const Arguments&, Result&);
    void _showSystemCursor(const Arguments&, Result&);
    void _isSystemCursorVisible(const Arguments&, Result&);
    void _startResizing(const Arguments&, Result&);
    void _getDisplays(const Arguments&, Result&);
    void _getScreenHeight(const Arguments&, Result&);
    void _getScreenWidth(const Arguments&, Result&);

    // Needing a map.
    void _ensurePrimaryAboveSecondary(const Arguments&, Result&);
    void _cancelFilePicker(const Arguments&, Result&);
    void _registerTitlelessWindow(const Arguments&, Result&);
    void _registerPanelWindow(const Arguments&, Result&);
    void _registerOverlayWindow(const Arguments&, Result&);
    void _markWindowAsReplacement(const Arguments&, Result&);

    // Needing a live window.
    void _setWindowSize(WindowHandle, const Arguments&, Result&);
    void _setWindowPosition(WindowHandle, const Arguments&, Result&);
    void _setWindowBounds(WindowHandle, const Arguments&, Result&);
    void _finalizeWindowPosition(WindowHandle, const Arguments&, Result&);
    void _setWindowTopmost(WindowHandle, const Arguments&, Result&);
    void _setWindowTransparent(WindowHandle, const Arguments&, Result&);
    void _setWindowMousePassthrough(WindowHandle, const Arguments&, Result&);
    void _setWindowMaximized(WindowHandle, const Arguments&, Result&);
    void _showWindow(WindowHandle, const Arguments&, Result&);
    void _centerWindow(WindowHandle, const Arguments&, Result&);
    void _getWindowsVersion(WindowHandle, const Arguments&, Result&);
    void _setMouseCapture(WindowHandle, const Arguments&, Result&);
    void _startCursorWatch(WindowHandle, const Arguments&, Result&);
    void _stopCursorWatch(WindowHandle, const Arguments&, Result&);
    void _setWindowEffect(WindowHandle, const Arguments&, Result&);
    void _setAutoWindowEffect(WindowHandle, const Arguments&, Result&);
    void _getWindowSize(WindowHandle, const Arguments&, Result&);
    void _hideWindow(WindowHandle, const Arguments&, Result&);
    void _activateWindow(WindowHandle, const Arguments&, Result&);
    void _closeWindow(WindowHandle, const Arguments&, Result&);
    void _setWindowFocusable(WindowHandle, const Arguments&, Result&);

    std::optional<WindowHandle> _liveForegroundWindow();
    // Sets the rectangle; on failure logs and answers SET_WINDOW_POS_FAILED with the
    // system error code. True when it succeeded.
    bool _placeWindow(WindowHandle window, const ScreenRect& rect, Result& result,
                      const std::string& failureMessage);
    void _registerTitle(const Arguments& arguments, Result& result, const char* kind,
                        void (WindowRegistry::*add)(const std::string&));
    std::int32_t _primaryScreenExtent(std::int32_t ScreenRect::*extent, std::int32_t fallback);

    WindowBackend& _backend;
    WindowRegistry& _registry;
    StylusDrag& _stylusDrag;
    bool _systemCursorHidden = false;
};

}  // namespace quorvel::host
