/*
 * Connects the root's environment and window-contents interfaces to the running services. Displays
 * and window events come from the window manager service, coordinate refreshes from the coordinate
 * service singleton, and display changes from the screenroster singleton. The contents side builds
 * the toolbar and the drawing overlays as new widgets, along with their delegates. Display changes
 * work as a pair: startDisplayChanges initialises the library before it subscribes, and
 * stopDisplayChanges disposes of it.
 */
#include "application_environment.h"

#include "screenroster_binding.h"
#include "services/coordinate_service.h"
#include "windows/drawing/drawing_window.h"
#include "windows/toolbar/toolbar_window.h"

namespace quorvel {

QCoro::Task<std::vector<DisplayInfo>> ApplicationEnvironment::getDisplays() {
    co_return co_await _windowService.getDisplays();
}

QCoro::Task<> ApplicationEnvironment::refreshCoordinates() {
    co_await CoordinateService::instance().forceRefresh();
}

Subscription ApplicationEnvironment::listenWindowEvents(
    std::function<void(const WindowInfo&)> onEvent) {
    return _windowService.windowEvents().listen(std::move(onEvent));
}

Subscription ApplicationEnvironment::startDisplayChanges(
    std::function<void(const DisplayChangedEvent&)> onChange) {
    // The library is initialised on each start, before the listener is attached, so the returned
    // subscription listens to an initialised instance.
    Screenroster::instance().init();
    return Screenroster::instance().events().listen(std::move(onChange));
}

void ApplicationEnvironment::stopDisplayChanges() {
    Screenroster::instance().dispose();
}

std::unique_ptr<engine::WindowDelegate> ApplicationWindowContents::toolbarDelegate() {
    // The delegate receives the engine's exit request.
    return std::make_unique<ToolbarWindowDelegate>(_context.requestExit);
}

// The root removes an overlay whose window went away; the delegate has nothing to add.
std::unique_ptr<engine::WindowDelegate> ApplicationWindowContents::drawingWindowDelegate() {
    return std::make_unique<engine::WindowDelegate>();
}

QWidget* ApplicationWindowContents::makeToolbar() {
    // The widget is created here and not kept, so whoever calls this owns it.
    return new ToolbarWindow(_windowService, _context.requestExit);
}

QWidget* ApplicationWindowContents::makeDrawingWindow(int displayIndex,
                                                      std::optional<DisplayInfo> display) {
    DrawingWindowServices services = DrawingWindowServices::shared();
    // Only the stylus field of this local value changes. The other fields stay as shared()
    // returned them.
    services.stylusService = &_stylusService;
    return new DrawingWindow(_windowService, displayIndex, std::move(display), services);
}

void ApplicationWindowContents::updateDrawingWindow(QWidget* content,
                                                    std::optional<DisplayInfo> display) {
    // The cast requires `content` to be a widget that makeDrawingWindow returned.
    static_cast<DrawingWindow*>(content)->setDisplayInfo(std::move(display));
}

}  // namespace quorvel
