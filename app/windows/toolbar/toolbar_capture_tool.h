#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "models/tool_enums.h"
#include "utils/observable.h"

namespace quorvel {

class AnnotationState;
class CaptureTool;
class SnackBar;
class ToolbarCapture;
class WindowManagerService;

// How a capture flow tells how it went: a line in the toolbar's log and a message
// below the toolbar while the toolbar shows.
class CaptureReport {
  public:
    CaptureReport(SnackBar& snackBar, QPointer<QWidget> toolbar);

    // A file saved: "Saved: <path>" shown, then "<logged><path>" in the log.
    void saved(std::string_view logged, const std::string& path) const;
    // A failure: "<logged><reason>" in the log, then "<shown><reason>" shown.
    void failed(std::string_view logged, std::string_view shown, const std::string& reason) const;
    // Anything else the user should know: `logged` in the log, `shown` shown.
    void noted(const std::string& logged, const std::string& shown) const;

  private:
    void _show(const std::string& message) const;

    SnackBar* _snackBar;
    QPointer<QWidget> _toolbar;
};

// What every capture flow of the toolbar works with.
struct CaptureFlowServices {
    WindowManagerService& windowService;
    AnnotationState& annotationState;
    // The capture and compose step, and the tool around a mode.
    ToolbarCapture& capture;
    CaptureTool& tool;
    CaptureReport report;
    QPointer<QWidget> toolbar;
};

// The tool around a capture mode: the screenshot tool while a mode selects, the
// tool chosen before it back when the mode ends, and the overlays taking the mouse
// for the selection whatever the tool.
class CaptureTool {
  public:
    CaptureTool(Observable<std::optional<Tools>>& selectedTool, AnnotationState& annotationState,
                WindowManagerService& windowService);

    // Saves the tool for the end of the mode and selects the screenshot tool. A mode
    // entered while another one still holds a saved tool keeps that one.
    void enter();
    // The mode ended: the saved tool back (the cursor when there is none) and the
    // overlays let the mouse through again exactly when that tool is the cursor. A
    // tool chosen meanwhile stays, and only the mouse is given back.
    void restore();
    // Every overlay takes the mouse, whatever the tool, until the mode ends.
    QCoro::Task<> overlaysTakeTheMouse();
    // The overlays let the mouse through exactly when no drawing tool is active.
    void updatePassthrough(bool drawingToolActive);

  private:
    Observable<std::optional<Tools>>& _selectedTool;
    AnnotationState& _annotationState;
    WindowManagerService& _windowService;
    std::optional<Tools> _toolBefore;
    bool _saved = false;
};

}  // namespace quorvel
