/*
 * Reports capture results to the log and the snack bar, and switches tools around a capture mode.
 * CaptureReport always writes the log line, but shows a message only while the toolbar still
 * exists and is visible. CaptureTool is used in pairs: enter before a mode and restore when it
 * ends. overlaysTakeTheMouse starts a passthrough override, and restore ends it.
 */
#include "windows/toolbar/toolbar_capture_tool.h"

#include <exception>
#include <utility>

#include "base/log.h"
#include "services/annotation_state.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"
#include "windows/toolbar/toolbar_utils.h"

namespace quorvel {

namespace {

const LogTag log("[ToolbarWindow]");

}  // namespace

CaptureReport::CaptureReport(SnackBar& snackBar, QPointer<QWidget> toolbar)
    : _snackBar(&snackBar), _toolbar(std::move(toolbar)) {}

void CaptureReport::saved(std::string_view logged, const std::string& path) const {
    _show("Saved: " + path);
    log.line(std::string(logged) + path);
}

void CaptureReport::failed(std::string_view logged, std::string_view shown,
                           const std::string& reason) const {
    log.line(std::string(logged) + reason);
    _show(std::string(shown) + reason);
}

void CaptureReport::noted(const std::string& logged, const std::string& shown) const {
    log.line(logged);
    _show(shown);
}

void CaptureReport::_show(const std::string& message) const {
    // The QPointer turns null once the toolbar is deleted, so a report that comes after the
    // toolbar is gone, or while it is hidden, only logs.
    if (_toolbar && _toolbar->isVisible()) _snackBar->show(QString::fromStdString(message));
}

CaptureTool::CaptureTool(Observable<std::optional<Tools>>& selectedTool,
                         AnnotationState& annotationState, WindowManagerService& windowService)
    : _selectedTool(selectedTool),
      _annotationState(annotationState),
      _windowService(windowService) {}

void CaptureTool::enter() {
    // _saved tells a saved empty tool (nothing selected) apart from nothing saved, so a second
    // enter keeps the first mode's tool.
    if (!_saved) _toolBefore = _selectedTool();
    _saved = true;
    _selectedTool = Tools::screenshot;
    _annotationState.setTool(Tools::screenshot);
}

void CaptureTool::restore() {
    _windowService.endDrawingPassthroughOverride();
    // Example: entered from the pen with nothing picked since, the state still holds the
    // screenshot tool, so the pen comes back and the overlays take the mouse; a saved cursor
    // instead clears the selection to none.
    const bool replaced = _annotationState.currentTool() != Tools::screenshot;
    const Tools tool = replaced ? _annotationState.currentTool().value_or(Tools::cursor)
                                : _toolBefore.value_or(Tools::cursor);
    _saved = false;
    _toolBefore.reset();
    if (!replaced) {
        _selectedTool = tool == Tools::cursor ? std::nullopt : std::optional(tool);
        _annotationState.setTool(tool);
    }
    // Forced: the overlays took the mouse under the override, whatever they had before.
    detachTask(_windowService.updateDrawingWindowPassthrough(tool != Tools::cursor, true),
               "ToolbarWindow", "the overlays' passthrough update");
}

QCoro::Task<> CaptureTool::overlaysTakeTheMouse() {
    _windowService.beginDrawingPassthroughOverride();
    try {
        co_await _windowService.updateDrawingWindowPassthrough(true, true);
    } catch (const std::exception&) {
        // Logged by the service; the mode goes on with the overlays as they are.
    }
}

void CaptureTool::updatePassthrough(bool drawingToolActive) {
    detachTask(_windowService.updateDrawingWindowPassthrough(drawingToolActive), "ToolbarWindow",
               "the overlays' passthrough update");
}

}  // namespace quorvel
