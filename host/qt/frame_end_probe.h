#pragma once

#include <QRegion>
#include <QWidget>
#include <functional>

namespace quorvel::host {

// A child of a top-level widget that paints nothing and is painted after the
// rest of it: it hears each frame's repainted area (logical pixels) once the
// backing store holds the frame, before Qt sends it to the screen. It stays the
// topmost child and covers the whole window.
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
