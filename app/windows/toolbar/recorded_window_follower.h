#pragma once

#include <QTimer>
#include <cstdint>
#include <optional>

#include "base/callback_list.h"
#include "screengrab_binding.h"

namespace quorvel {

class CaptureModes;

// Keeps a running window recording's region on its window: the overlays leave
// the window undimmed wherever it is moved, and the recording, which shows the
// overlays over the window, shows it at full brightness. The window's place is
// asked for at the recorder's frame rate; the region changes only when it moved.
class RecordedWindowFollower : public QObject {
  public:
    explicit RecordedWindowFollower(CaptureModes& modes);
    ~RecordedWindowFollower() override;

    // Follows `window` until the running recording ends; nothing without one.
    void follow(std::int64_t window);
    // The recorder's frame period.
    static constexpr int kIntervalMs = 1000 / 30;

  private:
    void _look();
    void _stop();

    CaptureModes& _modes;
    ListenerToken _recordingToken = 0;
    QTimer _timer;
    std::optional<std::int64_t> _window;
    Screengrab _grab;
};

}  // namespace quorvel
