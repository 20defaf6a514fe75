#pragma once

#include <QPointer>
#include <QScreen>
#include <QString>
#include <optional>
#include <vector>

#include "host/qt/display_ids.h"
#include "host/window_backend.h"

class QWindow;

namespace quorvel::host {

// The displays as Qt's screens, in device pixels of the X11 root window, the
// space the capture and input libraries use. A display keeps its id for as long
// as the process runs, across refreshes and a display going off and on again:
// see DisplayIds.
class QtDisplayList {
  public:
    std::vector<DisplayRecord> displays();

    // The monitor list: the screens in the order displays() gives them, taken
    // again on refresh (and on first use).
    void refresh();
    std::size_t count();
    std::optional<MonitorHandle> monitorAt(std::size_t index);
    // Like monitorAt, but refreshes once when the index is out of range and then
    // falls back to the primary screen.
    QScreen* screenForDisplayIndex(std::size_t index);

    std::optional<MonitorHandle> monitorOf(const QScreen* screen);
    QScreen* screenOf(MonitorHandle monitor);
    std::optional<MonitorAreas> areasOf(MonitorHandle monitor);

  private:
    void _fillIfEmpty();

    DisplayIds _ids;
    std::vector<QPointer<QScreen>> _monitors;
};

}  // namespace quorvel::host
