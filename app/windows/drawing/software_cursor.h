#pragma once

#include <QCursor>
#include <optional>

#include "models/geometry.h"
#include "models/tool_enums.h"
#include "models/tool_options.h"
#include "widgets/fake_cursor.h"

class QWidget;

namespace quorvel {

class RepaintScheduler;
class WindowManagerService;

// The software cursor of one overlay: while a tool other than the cursor tool is
// selected it draws the tool's cursor at the pointer and has the system cursor
// hidden as long as the pointer is over the overlay. The requests to the host are
// one show or hide each and set a state rather than count, so any order of
// enters, leaves and tool changes ends with the cursor the last one asked for.
// The cursor moves with the overlay's frames, not with every pointer event: a
// move asks the overlay's repaint scheduler for a frame, which the input
// handlers hold while they run, and the frame places the cursor where the
// pointer was last, together with whatever the same input drew.
//
// On an unblended overlay (X11 without a compositing manager, where the overlay
// is shaped to what it paints) the system draws the tool's cursor instead: a
// painted one would change the shape at every move, which the X server pays for
// with all the ink on screen.
class SoftwareCursor {
  public:
    SoftwareCursor(WindowManagerService& windowService, QWidget& overlay, RepaintScheduler& repaint,
                   std::optional<Tools> tool, const ToolOptions& options);
    // The system cursor is shown again, best effort.
    ~SoftwareCursor();
    SoftwareCursor(const SoftwareCursor&) = delete;
    SoftwareCursor& operator=(const SoftwareCursor&) = delete;

    // The cursor is drawn for every tool but none and the cursor tool.
    bool enabled() const;
    bool pointerInside() const { return _pointerInside; }
    bool visible() const { return _visible; }
    // Where the pointer was last; the cursor shows there from the next frame on.
    const Point& position() const { return _position; }
    const FakeCursorOverlay& overlay() const { return *_overlay; }
    FakeCursorOverlay& overlay() { return *_overlay; }

    // The pointer came onto or left the drawing (the annotation layer and the text
    // field on it); over the options card and off the overlay the system cursor
    // shows instead. Positions in the overlay's logical pixels.
    void pointerEntered(const Point& local);
    void pointerLeft();
    // A stroke that continues on another display took the pointer off this one:
    // the cursor is not drawn here, and the system cursor is that overlay's to set.
    void pointerOnOtherDisplay();
    // The cursor follows the pointer while it is enabled.
    void updatePosition(const Point& local);
    // The overlay's frame: shows the cursor at the pointer's last position.
    void placeForFrame();

    // Whether the system draws the tool's cursor (`systemCursor`) instead.
    void setDrawnBySystem(bool bySystem);
    // The tool's cursor for the drawing to show while the system draws it; empty
    // while it is painted or no tool draws one.
    std::optional<QCursor> systemCursor() const;

    void toolChanged(std::optional<Tools> tool, const ToolOptions& options);
    void optionsChanged(const ToolOptions& options);

    void enforceSystemCursorHiddenIfNeeded();
    void ensureSystemCursorShownBestEffort();

  private:
    void _setVisible(bool visible);

    WindowManagerService& _windowService;
    FakeCursorOverlay* _overlay;
    RepaintScheduler& _repaint;
    std::optional<Tools> _tool;
    bool _pointerInside = false;
    bool _visible = false;
    bool _drawnBySystem = false;
    // A move waits for the frame that shows it.
    bool _movePending = false;
    Point _position{};
};

}  // namespace quorvel
