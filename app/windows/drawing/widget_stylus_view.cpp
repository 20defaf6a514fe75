#include "windows/drawing/widget_stylus_view.h"

#include <QCoreApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <map>
#include <memory>

namespace quorvel {
namespace {

// One device per pen, known by the pen's pointer id; they live as long as the process.
const QPointingDevice* penDevice(int penId) {
    static std::map<int, std::unique_ptr<QPointingDevice>> devices;
    auto& device = devices[penId];
    if (!device) {
        device = std::make_unique<QPointingDevice>(
            "pen", penId, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    }
    return device.get();
}

struct TabletKind {
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
};

TabletKind tabletKindOf(SyntheticPointerEvent::Kind kind) {
    switch (kind) {
        case SyntheticPointerEvent::Kind::down:
            return {QEvent::TabletPress, Qt::LeftButton, Qt::LeftButton};
        case SyntheticPointerEvent::Kind::move:
            return {QEvent::TabletMove, Qt::NoButton, Qt::LeftButton};
        case SyntheticPointerEvent::Kind::up:
            return {QEvent::TabletRelease, Qt::LeftButton, Qt::NoButton};
        case SyntheticPointerEvent::Kind::hover:
            break;
    }
    return {QEvent::TabletMove, Qt::NoButton, Qt::NoButton};
}

}  // namespace

void WidgetStylusView::dispatchPointer(const SyntheticPointerEvent& event) {
    if (!_view) return;
    const QPointF position(event.position.x, event.position.y);
    QWidget* target = _view->childAt(position.toPoint());
    if (!target) target = _view;
    const TabletKind kind = tabletKindOf(event.kind);
    QTabletEvent tablet(kind.type, penDevice(event.device), target->mapFrom(_view, position),
                        _view->mapToGlobal(position), event.pressure.value_or(0.0), 0, 0, 0, 0, 0,
                        Qt::NoModifier, kind.button, kind.buttons);
    tablet.setTimestamp(static_cast<quint64>(event.timestampMs));
    QCoreApplication::sendEvent(target, &tablet);
}

}  // namespace quorvel
