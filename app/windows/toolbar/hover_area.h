#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>

namespace quorvel {

// The toolbar's background: the move cursor, a light tint of the theme's text colour
// while the pointer is over it, and callbacks for entering and hovering. Buttons
// cover the background: the pointer over a button is not over it.
class HoverArea : public QWidget {
    Q_OBJECT

  public:
    struct Callbacks {
        std::function<void()> onEnter;
        std::function<void()> onHover;
    };

    HoverArea(Callbacks callbacks, QWidget* parent);

    bool isHovered() const { return _isHovered; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool _isBackgroundAt(QPoint position) const;
    void _setHovered(bool hovered);

    Callbacks _callbacks;
    bool _isHovered = false;
};

}  // namespace quorvel
