#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWindow>

namespace quorvel::host {

// Moves a window with the pointer until the button is released: the move loop
// for X servers without a window manager, where no system move exists. The
// window already holds the pointer (the press that started the drag grabbed it).
class QtPointerDrag : public QObject {
  public:
    // Follows the pointer from its current position; ends itself.
    static void start(QWindow* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit QtPointerDrag(QWindow* window);

    QPointer<QWindow> _window;
    QPoint _startCursor;
    QPoint _startOrigin;
};

}  // namespace quorvel::host
