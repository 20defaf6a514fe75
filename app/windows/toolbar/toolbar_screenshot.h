#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <optional>

#include "base/callback_list.h"
#include "models/geometry.h"
#include "windows/toolbar/toolbar_capture_tool.h"

namespace quorvel {

struct CaptureOutcome;

// The screenshot modes: the whole screen, the last region again, a region or a
// window chosen on the overlays over a fresh desktop, and one chosen on a frozen
// picture of the desktop (the immediate capture). Each start returns at once.
class ScreenshotFlow : public QObject {
  public:
    explicit ScreenshotFlow(CaptureFlowServices services);
    ~ScreenshotFlow() override;

    void captureFullScreen();
    // The last chosen region again; the whole screen while there is none.
    void captureRepeatLastRegion();
    // The desktop is taken with the drawing, then the overlays take the mouse to
    // choose a region or a window. A start under way makes it do nothing; a
    // running selection of this mode is started anew; another mode ends first.
    void startScreenshotToolMode();
    // The desktop frozen first, then a region or a window chosen on the frozen
    // picture. Ignored while it starts or selects; another mode ends first.
    void startImmediateCaptureMode();

  private:
    QCoro::Task<> _runSelection();
    QCoro::Task<> _runFrozenDesktop();
    void _onOutcome(const CaptureOutcome& outcome);
    QCoro::Task<> _finishSelection(Rect region, std::optional<std::int64_t> window);
    void _releaseFrozenDesktop();
    // The overlay of the toolbar's display takes the keyboard, for Escape.
    QCoro::Task<> _activateOverlay();

    CaptureFlowServices _services;
    ListenerToken _outcomeToken = 0;
};

}  // namespace quorvel
