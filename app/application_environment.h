/*
 * Declares the two adapters that main creates over the engine context and the window manager
 * service. The environment answers the root's questions about displays, window events and exit.
 * The contents make the toolbar, the overlays and their delegates. Both hold references to the
 * services they are given and neither owns nor copies them, so those services must outlive them.
 * Main's release resets the root, contents and environment before the services.
 */
#pragma once

#include "engine/qt/engine_context.h"
#include "multiple_window_app.h"
#include "services/stylus_event_service.h"
#include "services/window_manager_service.h"

namespace quorvel {

// The root's view of the running system: the engine's windows and exit, the host's
// displays and window events, the coordinate service and the screenroster library.
class ApplicationEnvironment final : public RootEnvironment {
  public:
    ApplicationEnvironment(engine::EngineContext& context, WindowManagerService& windowService)
        : _context(context), _windowService(windowService) {}

    // Dereferences the context's window facility, so that facility must be set before this is
    // called.
    engine::WindowFacility& windows() override { return *_context.windows; }
    QCoro::Task<std::vector<DisplayInfo>> getDisplays() override;
    QCoro::Task<> refreshCoordinates() override;
    Subscription listenWindowEvents(std::function<void(const WindowInfo&)> onEvent) override;
    Subscription startDisplayChanges(
        std::function<void(const DisplayChangedEvent&)> onChange) override;
    void stopDisplayChanges() override;
    // The exit code is forwarded unchanged to the engine's exit request.
    void exit(int exitCode) override { _context.requestExit(exitCode); }

  private:
    // Reference members tie this object to the context's lifetime and make it non-assignable.
    engine::EngineContext& _context;
    WindowManagerService& _windowService;
};

// The real toolbar and overlays.
class ApplicationWindowContents final : public WindowContents {
  public:
    ApplicationWindowContents(engine::EngineContext& context, WindowManagerService& windowService,
                              StylusEventService& stylusService)
        : _context(context), _windowService(windowService), _stylusService(stylusService) {}

    std::unique_ptr<engine::WindowDelegate> toolbarDelegate() override;
    std::unique_ptr<engine::WindowDelegate> drawingWindowDelegate() override;
    QWidget* makeToolbar() override;
    QWidget* makeDrawingWindow(int displayIndex, std::optional<DisplayInfo> display) override;
    void updateDrawingWindow(QWidget* content, std::optional<DisplayInfo> display) override;

  private:
    engine::EngineContext& _context;
    WindowManagerService& _windowService;
    // Only the drawing windows receive this service.
    StylusEventService& _stylusService;
};

}  // namespace quorvel
