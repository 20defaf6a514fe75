#pragma once

#include <QPointer>
#include <QWidget>

#include "services/pointer_dispatch_service.h"

namespace quorvel {

// Delivers synthetic pen pointer events into a widget tree as Qt tablet events:
// hit-tested at the position, sent to the widget found there and passed on to its
// parents while nobody accepts them, before dispatchPointer returns.
class WidgetStylusView : public StylusView {
  public:
    explicit WidgetStylusView(QWidget& view) : _view(&view) {}

    void dispatchPointer(const SyntheticPointerEvent& event) override;

  private:
    QPointer<QWidget> _view;
};

}  // namespace quorvel
