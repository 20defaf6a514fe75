#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "calloc_allocator.h"
#include "screengrab.h"

namespace quorvel {

// The ExcludeList handed to capture_frame_ex and its handle array, both from the
// C heap and freed when this goes, the array first. Without handles `hwnds` is
// null and `count` 0; the library always gets a record, never a null pointer.
class NativeExcludeList {
  public:
    explicit NativeExcludeList(const std::vector<std::int64_t>& hwnds);

    const ExcludeList* get() const { return _record.get(); }

  private:
    // Declared before the array, so that the array is freed first.
    CallocArray<ExcludeList> _record{1};
    std::optional<CallocArray<std::int64_t>> _hwnds;
};

}  // namespace quorvel
