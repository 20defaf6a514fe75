/*
 * Fills the zero-filled C-heap record with a copy of the handles; an empty list leaves the record
 * null and 0.
 */
#include "native_exclude_list.h"

namespace quorvel {

NativeExcludeList::NativeExcludeList(const std::vector<std::int64_t>& hwnds) {
    if (hwnds.empty()) return;
    _hwnds.emplace(hwnds.size());
    for (std::size_t i = 0; i < hwnds.size(); ++i) (*_hwnds)[i] = hwnds[i];
    _record[0].hwnds = _hwnds->get();
    _record[0].count = static_cast<int32_t>(hwnds.size());
}

}  // namespace quorvel
