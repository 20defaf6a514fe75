#pragma once

#include <QPointer>
#include <QWidget>
#include <map>

#include "services/pointer_dispatch_service.h"

namespace quorvel {

// Delivers synthetic pen pointer events into a widget tree as Qt does for a real
// tablet, before dispatchPointer returns: a tablet event, hit-tested at the
// position and passed on to the parents while nobody accepts it, and where nobody
// does (a button, a slider, a text field) the same step as a mouse event. A pen
// that went down keeps sending to the widget it pressed until it goes up.
class WidgetStylusView : public StylusView {
  public:
    explicit WidgetStylusView(QWidget& view) : _view(&view) {}

    void dispatchPointer(const SyntheticPointerEvent& event) override;

  private:
    // Where a pressed pen's events go, and whether they go there as mouse events.
    struct Press {
        QPointer<QWidget> target;
        bool asMouse = false;
    };

    // True when a widget took the tablet event.
    bool _sendTablet(const SyntheticPointerEvent& event, QWidget& target) const;
    void _sendMouse(const SyntheticPointerEvent& event, QWidget& target) const;

    QPointer<QWidget> _view;
    std::map<int, Press> _presses;
};

}  // namespace quorvel
