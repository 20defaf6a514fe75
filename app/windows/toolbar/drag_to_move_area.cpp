#include "windows/toolbar/drag_to_move_area.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <iostream>
#include <utility>

#include "services/host_channel.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"

namespace quorvel {

DragToMoveArea::DragToMoveArea(WindowManagerService& windowService, HandleSource hwnd,
                               QWidget* parent)
    : QWidget(parent), _windowService(windowService), _hwnd(std::move(hwnd)) {}

QCoro::Task<> DragToMoveArea::startDragging(std::optional<std::int64_t> hwnd) {
    try {
        co_await _windowService.startDragging(hwnd);
    } catch (const PlatformException& error) {
        std::cout << "[DragToMoveArea] Failed to start dragging: " << error.message() << std::endl;
    }
}

QCoro::Task<> DragToMoveArea::startStylusDragging(std::optional<std::int64_t> hwnd) {
    try {
        co_await _windowService.startStylusDragging(hwnd);
    } catch (const PlatformException& error) {
        std::cout << "[DragToMoveArea] Failed to start stylus dragging: " << error.message()
                  << std::endl;
    }
}

void DragToMoveArea::mousePressEvent(QMouseEvent* event) {
    const bool byPen = event->pointingDevice() &&
                       event->pointingDevice()->type() == QInputDevice::DeviceType::Stylus;
    // Not awaited: the host answers only when its move loop has ended.
    if (byPen) {
        detachTask(startStylusDragging(_hwnd()), "DragToMoveArea", "the stylus drag");
    } else {
        detachTask(startDragging(_hwnd()), "DragToMoveArea", "the drag");
    }
    event->accept();
}

}  // namespace quorvel
