#pragma once

#include <QRegion>
#include <QWidget>
#include <functional>

namespace quorvel::host {

// A child of a top-level widget that paints nothing and is painted after the
// rest of it: it hears each frame's repainted area (logical pixels) once the
// backing store holds the frame, before Qt sends it to the screen. It stays the
// topmost child and covers the whole window. Its sibling is the window's content,
// which Qt paints whole, children and all, before it: widgets raised within the
// content (a cursor drawn over the drawing, say) stay below it. Only a child
// given to the window itself could come above it.
class FrameEndProbe : public QWidget {
  public:
    FrameEndProbe(QWidget* topLevel, std::function<void(const QRegion&)> painted);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(const QRegion&)> _painted;
};

}  // namespace quorvel::host
