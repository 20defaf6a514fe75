/*
 * Delivers synthetic pen steps to the widgets under a view and keeps a record of each pen that is
 * down, keyed by device id. A step that is not a press continuation is hit-tested with childAt,
 * sent as a tablet event, and sent again as a mouse event when no widget takes it. A down stores
 * the target and the form that was used. Moves and the release then go to that target in the same
 * form, and the release drops the record. penDevice supplies one shared QPointingDevice per pen id
 * for both event kinds.
 */
#include "windows/drawing/widget_stylus_view.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <map>
#include <memory>

namespace quorvel {
namespace {

// One device per pen, known by the pen's pointer id; they live as long as the process.
const QPointingDevice* penDevice(int penId) {
    static std::map<int, std::unique_ptr<QPointingDevice>> devices;
    // operator[] adds an empty slot for a new id, which is filled below.
    auto& device = devices[penId];
    if (!device) {
        // The system id is the pen id, with at most 1 point and 3 buttons.
        device = std::make_unique<QPointingDevice>(
            "pen", penId, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    }
    return device.get();
}

// The Qt events of one pointer step, as a tablet event and as a mouse event.
struct StepKind {
    QEvent::Type tablet;
    QEvent::Type mouse;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
};

StepKind stepKindOf(SyntheticPointerEvent::Kind kind) {
    // Down presses and holds the left button, a move keeps it held, and up releases it with no
    // button left held.
    switch (kind) {
        case SyntheticPointerEvent::Kind::down:
            return {QEvent::TabletPress, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton};
        case SyntheticPointerEvent::Kind::move:
            return {QEvent::TabletMove, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton};
        case SyntheticPointerEvent::Kind::up:
            return {QEvent::TabletRelease, QEvent::MouseButtonRelease, Qt::LeftButton,
                    Qt::NoButton};
        case SyntheticPointerEvent::Kind::hover:
            break;
    }
    // Hover, and any other value, is a move with no button held.
    return {QEvent::TabletMove, QEvent::MouseMove, Qt::NoButton, Qt::NoButton};
}

}  // namespace

bool WidgetStylusView::_sendTablet(const SyntheticPointerEvent& event, QWidget& target) const {
    const QPointF position(event.position.x, event.position.y);
    const StepKind kind = stepKindOf(event.kind);
    // Positions are in the view's coordinates and are mapped into the target's. A missing pressure
    // counts as 0, and tilt, rotation and the other axes are 0.
    QTabletEvent tablet(kind.tablet, penDevice(event.device), target.mapFrom(_view, position),
                        _view->mapToGlobal(position), event.pressure.value_or(0.0), 0, 0, 0, 0, 0,
                        Qt::NoModifier, kind.button, kind.buttons);
    tablet.setTimestamp(static_cast<quint64>(event.timestampMs));
    QCoreApplication::sendEvent(&target, &tablet);
    // Qt passes an ignored tablet event on to the parents, so this reports whether any widget on
    // that chain took it.
    return tablet.isAccepted();
}

void WidgetStylusView::_sendMouse(const SyntheticPointerEvent& event, QWidget& target) const {
    const QPointF position(event.position.x, event.position.y);
    const StepKind kind = stepKindOf(event.kind);
    const QPointF local = target.mapFrom(_view, position);
    QMouseEvent mouse(kind.mouse, local, local, _view->mapToGlobal(position), kind.button,
                      kind.buttons, Qt::NoModifier, penDevice(event.device));
    mouse.setTimestamp(static_cast<quint64>(event.timestampMs));
    QCoreApplication::sendEvent(&target, &mouse);
}

void WidgetStylusView::dispatchPointer(const SyntheticPointerEvent& event) {
    // _view is a QPointer, so a destroyed view makes every step a no-op.
    if (!_view) return;
    const auto press = _presses.find(event.device);
    const bool pressedStep = event.kind == SyntheticPointerEvent::Kind::move ||
                             event.kind == SyntheticPointerEvent::Kind::up;
    if (press != _presses.end() && !pressedStep) {
        // A new press, or a hover after the pen left without its release.
        _presses.erase(press);
    } else if (press != _presses.end()) {
        // The pressed widget takes the pen's moves and its release, wherever they are.
        const Press pressed = press->second;
        // The release ends the press before it is delivered.
        if (event.kind == SyntheticPointerEvent::Kind::up) _presses.erase(press);
        // A target destroyed since the press is null here, and the step is dropped rather than
        // hit-tested elsewhere.
        if (!pressed.target) return;
        if (pressed.asMouse) {
            _sendMouse(event, *pressed.target);
        } else {
            _sendTablet(event, *pressed.target);
        }
        return;
    }
    const QPointF position(event.position.x, event.position.y);
    // The deepest visible child at the rounded point; where there is none, the view itself takes
    // the step.
    QWidget* target = _view->childAt(position.toPoint());
    if (!target) target = _view;
    const bool tabletTaken = _sendTablet(event, *target);
    // As Qt does with real tablet input that no widget accepts.
    if (!tabletTaken) _sendMouse(event, *target);
    if (event.kind == SyntheticPointerEvent::Kind::down) {
        // A down on a button, for example, is ignored as a tablet event and goes as a mouse press,
        // so the record is {button, asMouse}. The button then gets the pen's moves and its release
        // as mouse events.
        _presses[event.device] = Press{target, !tabletTaken};
    }
}

}  // namespace quorvel
