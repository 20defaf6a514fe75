#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWindow>

namespace quorvel::host {

// Moves a window with the pointer until the button is released: the move loop
// for windows the window manager does not move and for X servers without one.
// The window already holds the pointer (the press that started the drag grabbed
// it).
class QtPointerDrag : public QObject {
  public:
    // Follows the pointer from where the button went down, so that a move made
    // before the drag began is not lost; ends itself. Nothing to follow once the
    // button is up again.
    static void start(QWindow* window, QPoint pressedAt);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QtPointerDrag(QWindow* window, QPoint pressedAt);

    QPointer<QWindow> _window;
    QPoint _startCursor;
    QPoint _startOrigin;
};

}  // namespace quorvel::host
