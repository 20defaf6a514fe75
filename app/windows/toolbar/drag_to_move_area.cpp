/*
 * Turns a press on the widget into a host-side window move. The press picks the pen or mouse
 * variant, reads the toolbar's current handle and starts the matching coroutine detached. Each
 * coroutine awaits the window service and logs a PlatformException rather than letting it reach
 * the detached task.
 */
#include "windows/toolbar/drag_to_move_area.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <utility>

#include "base/log.h"
#include "services/host_channel.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"

namespace quorvel {

namespace {

const LogTag log("[DragToMoveArea]");

}  // namespace

DragToMoveArea::DragToMoveArea(WindowManagerService& windowService, HandleSource hwnd,
                               QWidget* parent)
    : QWidget(parent), _windowService(windowService), _hwnd(std::move(hwnd)) {}

QCoro::Task<> DragToMoveArea::startDragging(std::optional<std::int64_t> hwnd) {
    try {
        co_await _windowService.startDragging(hwnd);
    } catch (const PlatformException& error) {
        log.line("Failed to start dragging: " + error.message());
    }
}

QCoro::Task<> DragToMoveArea::startStylusDragging(std::optional<std::int64_t> hwnd) {
    try {
        co_await _windowService.startStylusDragging(hwnd);
    } catch (const PlatformException& error) {
        log.line("Failed to start stylus dragging: " + error.message());
    }
}

void DragToMoveArea::mousePressEvent(QMouseEvent* event) {
    const bool byPen = event->pointingDevice() &&
                       event->pointingDevice()->type() == QInputDevice::DeviceType::Stylus;
    // Not awaited: the host answers only when its move loop has ended.
    if (byPen) {
        // The handle is read at press time, so a handle that became known after construction is
        // used; none is passed on as it is.
        detachTask(startStylusDragging(_hwnd()), "DragToMoveArea", "the stylus drag");
    } else {
        detachTask(startDragging(_hwnd()), "DragToMoveArea", "the drag");
    }
    // Accepted so the press does not travel on to the parent widgets.
    event->accept();
}

}  // namespace quorvel
