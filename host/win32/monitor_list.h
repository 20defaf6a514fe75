#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "host/win32/system_functions.h"
#include "host/window_backend.h"

namespace quorvel::host::win32 {

// The monitors in the order the system enumerates them: display index N of the
// overlays' titles is entry N of this list.
class MonitorList {
  public:
    explicit MonitorList(const SystemFunctions& functions) : _functions(functions) {}

    // The monitor of a display index; refreshes once when the index is outside
    // the list, then falls back to the primary monitor.
    HMONITOR monitorByIndex(std::int32_t index);
    void refresh();
    std::size_t count();
    std::optional<HMONITOR> at(std::size_t index);

    // One record per monitor whose information can be read, in enumeration order.
    std::vector<DisplayRecord> displays() const;
    static std::optional<MonitorAreas> areasOf(HMONITOR monitor);

  private:
    void _fillIfEmpty();

    const SystemFunctions& _functions;
    std::vector<HMONITOR> _monitors;
};

}  // namespace quorvel::host::win32
