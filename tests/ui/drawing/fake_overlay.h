#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "windows/drawing/drawing_pointer.h"
#include "windows/drawing/overlay_surface.h"

namespace quorvel::testing {

// The overlay of a part tested on its own: it counts the presses it was handed and
// the tracking started, and answers with the windows it was given as the
// application's own.
class FakeOverlay : public OverlaySurface, public PointerTools {
  public:
    explicit FakeOverlay(std::vector<std::int64_t> applicationWindows = {})
        : _applicationWindows(std::move(applicationWindows)) {}

    void takeFocus() override {}
    void requestFrame() override {}
    void afterNextFrame(std::function<void()>) override {}
    void repaintWholeLayer() override {}
    void rebuildCaptureLayer() override {}
    void setDrawingCursor(std::optional<Qt::CursorShape>) override {}
    void moveSoftwareCursor(const Point&) override {}
    void hideSoftwareCursor() override {}
    void startCursorWatchFrom(std::uint32_t pressTime) override {
        cursorWatchStarts.push_back(pressTime);
    }
    void followStrokeBeyondOverlay(std::uint32_t) override { ++strokeTrackingStarts; }
    void stopCursorWatch() override {}
    std::optional<Tools> overlayTool() const override { return std::nullopt; }
    std::vector<std::int64_t> ownWindows() const override { return _applicationWindows; }
    std::optional<Point> pointerPosition() const override { return pointer; }

    void selectionPress(const PointerEvent&) override { ++selectionPresses; }
    void selectionDrag(const PointerEvent&) override {}
    void selectionRelease(const PointerEvent&) override {}
    void selectionHover(const PointerEvent&) override {}
    void textPress(const Point&) override {}
    void imagePress(const PointerEvent&) override {}
    void imageDrag(const PointerEvent&) override {}
    void imageRelease(const PointerEvent&) override {}
    bool beginImageMove(const Point&) override { return false; }
    void imageMoveStep(const Point&) override {}
    void endImageMove() override {}

    // The press times of the tracking a selection started.
    std::vector<std::uint32_t> cursorWatchStarts;
    int strokeTrackingStarts = 0;
    int selectionPresses = 0;
    // Where the pointer rests, none: on another overlay.
    std::optional<Point> pointer;

  private:
    std::vector<std::int64_t> _applicationWindows;
};

}  // namespace quorvel::testing
