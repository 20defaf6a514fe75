#include "windows/toolbar/drag_to_move_area.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <iostream>
#include <utility>

#include "engine/host_contract.h"

namespace quorvel {

DragToMoveArea::DragToMoveArea(engine::BinaryMessenger& messenger, HandleSource hwnd,
                               QWidget* parent)
    : QWidget(parent),
      _channel(messenger, contract::channel::kWindowManager),
      _hwnd(std::move(hwnd)) {}

engine::EncodableValue DragToMoveArea::_dragArguments(std::optional<std::int64_t> hwnd) {
    engine::EncodableMap arguments;
    if (hwnd)
        arguments.emplace(engine::EncodableValue("hwnd"), engine::EncodableValue::integer(*hwnd));
    return engine::EncodableValue(std::move(arguments));
}

QCoro::Task<> DragToMoveArea::startDragging(std::optional<std::int64_t> hwnd) {
    try {
        co_await _channel.invoke(contract::method::kStartDragging, _dragArguments(hwnd));
    } catch (const PlatformException& error) {
        std::cout << "[DragToMoveArea] Failed to start dragging: " << error.message() << std::endl;
    }
}

QCoro::Task<> DragToMoveArea::startStylusDragging(std::optional<std::int64_t> hwnd) {
    try {
        co_await _channel.invoke(contract::method::kStartStylusDragging, _dragArguments(hwnd));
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
        startStylusDragging(_hwnd());
    } else {
        startDragging(_hwnd());
    }
    event->accept();
}

}  // namespace quorvel
