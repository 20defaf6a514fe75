#pragma once

#include <QCoroTask>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/channels/binary_messenger.h"
#include "services/host_channel.h"

namespace quorvel {

// The toolbar's background: a press on it (not on a button above it) asks the host
// to move the toolbar window with the mouse or the pen.
class DragToMoveArea : public QWidget {
  public:
    using HandleSource = std::function<std::optional<std::int64_t>()>;

    // `hwnd` gives the toolbar window's handle, none while it is unknown.
    DragToMoveArea(engine::BinaryMessenger& messenger, HandleSource hwnd, QWidget* parent);

    QCoro::Task<> startDragging(std::optional<std::int64_t> hwnd);
    QCoro::Task<> startStylusDragging(std::optional<std::int64_t> hwnd);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // {"hwnd": handle}, or an empty map while the handle is unknown.
    static engine::EncodableValue _dragArguments(std::optional<std::int64_t> hwnd);

    HostChannel _channel;
    HandleSource _hwnd;
};

}  // namespace quorvel
