#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/window_backend.h"

namespace quorvel::host {

// Display ids that stay the same for as long as the process runs, across
// refreshes and a display going off and on again: an output keeps the id of its
// name, and outputs that report one name keep theirs by their order.
class DisplayIds {
  public:
    // The ids of the displays of these names, in this order.
    std::vector<MonitorHandle> idsFor(const std::vector<std::string>& names);

  private:
    // By name and the number of displays of that name before it.
    std::map<std::pair<std::string, int>, MonitorHandle> _ids;
    MonitorHandle _nextId = 0x10001;
};

}  // namespace quorvel::host
