/*
 * Gives out ids from a map keyed by name and occurrence, so a repeated name keeps its numbering.
 */
#include "host/qt/display_ids.h"

namespace quorvel::host {

std::vector<MonitorHandle> DisplayIds::idsFor(const std::vector<std::string>& names) {
    std::map<std::string, int> seen;
    std::vector<MonitorHandle> ids;
    ids.reserve(names.size());
    for (const std::string& name : names) {
        // For names {A, B, A} the keys are (A,0), (B,0), (A,1); a key not seen before takes
        // _nextId.
        const auto [entry, added] = _ids.try_emplace({name, seen[name]++}, _nextId);
        if (added) ++_nextId;
        ids.push_back(entry->second);
    }
    return ids;
}

}  // namespace quorvel::host
