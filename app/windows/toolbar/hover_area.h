#pragma once

#include <QWidget>
#include <functional>

namespace quorvel {

// The toolbar's background: the move cursor, a light tint of the theme's text colour
// while the pointer is over it, and callbacks for entering and hovering.
class HoverArea : public QWidget {
  public:
    struct Callbacks {
        std::function<void()> onEnter;
        std::function<void()> onHover;
    };

    HoverArea(Callbacks callbacks, QWidget* parent);

    bool isHovered() const { return _isHovered; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    Callbacks _callbacks;
    bool _isHovered = false;
};

}  // namespace quorvel
