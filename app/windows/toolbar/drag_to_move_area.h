#pragma once

#include <QCoroTask>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

namespace quorvel {

class WindowManagerService;

// The toolbar's background: a press on it (not on a button above it) asks the host
// to move the toolbar window with the mouse or the pen.
class DragToMoveArea : public QWidget {
  public:
    using HandleSource = std::function<std::optional<std::int64_t>()>;

    // `hwnd` gives the toolbar window's handle, none while it is unknown.
    DragToMoveArea(WindowManagerService& windowService, HandleSource hwnd, QWidget* parent);

    QCoro::Task<> startDragging(std::optional<std::int64_t> hwnd);
    QCoro::Task<> startStylusDragging(std::optional<std::int64_t> hwnd);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    WindowManagerService& _windowService;
    HandleSource _hwnd;
};

}  // namespace quorvel
