// The ids of the registrations the library made, in order, for
// keyhook_unregister_all. Only the worker thread touches it, so it needs no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace keyhook {

class HotkeyIdTable {
  public:
    static constexpr std::size_t capacity = 32;

    HotkeyIdTable() { _ids.fill(removedEntry); }

    // Ids past the capacity are not recorded: unregistering all leaves them in place.
    void record(int32_t id) {
        if (_used < capacity) _ids[_used++] = id;
    }

    // Marks the first entry of the id removed; the entry is not reused.
    void remove(int32_t id) {
        for (std::size_t i = 0; i < _used; ++i) {
            if (_ids[i] == id) {
                _ids[i] = removedEntry;
                return;
            }
        }
    }

    // Calls `unregister` with each recorded id still present, in order, then empties the table.
    template <typename Unregister>
    void drain(Unregister&& unregister) {
        for (std::size_t i = 0; i < _used; ++i) {
            if (_ids[i] >= 0) unregister(_ids[i]);
        }
        _ids.fill(removedEntry);
        _used = 0;
    }

  private:
    static constexpr int32_t removedEntry = -1;
    std::array<int32_t, capacity> _ids{};
    std::uint64_t _used = 0;
};

}  // namespace keyhook
