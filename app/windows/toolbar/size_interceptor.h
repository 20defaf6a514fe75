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
    // The child's exact size, for a child whose content ends on fractions of a pixel
    // that its widget rounds up; without it the widget's size is reported.
    using Measure = std::function<Size()>;

    SizeInterceptor(QWidget* child, SizeCallback onSize, QWidget* parent, Measure measure = {});

    void setOnSize(SizeCallback onSize) { _onSize = std::move(onSize); }
    QWidget* child() const { return _child; }
    Size measuredSize() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* _child;
    SizeCallback _onSize;
    Measure _measure;
};

}  // namespace quorvel
