#pragma once

#include <QWidget>
#include <functional>

#include "models/geometry.h"

namespace quorvel {

// Holds one child at the child's own preferred size, unconstrained by its parent,
// and reports that size (logical pixels) after every layout that changed it.
class SizeInterceptor : public QWidget {
  public:
    using SizeCallback = std::function<void(const Size& size)>;

    SizeInterceptor(QWidget* child, SizeCallback onSize, QWidget* parent);

    void setOnSize(SizeCallback onSize) { _onSize = std::move(onSize); }
    QWidget* child() const { return _child; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* _child;
    SizeCallback _onSize;
};

}  // namespace quorvel
