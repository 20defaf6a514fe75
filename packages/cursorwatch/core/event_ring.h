#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cursorwatch {

// One queued mouse event; it leaves the library only field by field.
struct mouse_event_t {
    double x;
    double y;
    std::int32_t type;
    std::int32_t button_mask;
};
static_assert(sizeof(mouse_event_t) == 24, "mouse_event_t has no padding");

inline constexpr std::size_t EVENT_QUEUE_SIZE = 100;

// Whether `time` lies at or before `limit` on the platform's millisecond clock,
// which wraps after 49.7 days: the nearer way round decides.
inline bool atOrBefore(std::uint32_t time, std::uint32_t limit) noexcept {
    return static_cast<std::int32_t>(time - limit) <= 0;
}

// A fixed ring of EVENT_QUEUE_SIZE slots. One slot always stays free to tell a
// full ring from an empty one, so it holds 99 events; when full, the newest event
// is dropped and the queued ones stay. Not locked itself: the caller holds the lock.
class EventRing {
  public:
    void clear() noexcept {
        _slots = {};
        _head = 0;
        _tail = 0;
    }

    bool empty() const noexcept { return _head == _tail; }

    // False when the ring is full and the event was dropped.
    bool push(const mouse_event_t& event, std::uint32_t time) noexcept {
        const std::uint64_t next = (_tail + 1) % EVENT_QUEUE_SIZE;
        if (next == _head) return false;
        _slots[_tail] = {event, time};
        _tail = next;
        return true;
    }

    // False when the ring is empty; `event` is then left as it was.
    bool pop(mouse_event_t& event) noexcept {
        if (empty()) return false;
        event = _slots[_head].event;
        _head = (_head + 1) % EVENT_QUEUE_SIZE;
        return true;
    }

    // Drops the events stamped at or before `time`; the others keep their order.
    void removeUntil(std::uint32_t time) noexcept {
        std::uint64_t kept = _head;
        for (std::uint64_t i = _head; i != _tail; i = (i + 1) % EVENT_QUEUE_SIZE) {
            if (atOrBefore(_slots[i].time, time)) continue;
            _slots[kept] = _slots[i];
            kept = (kept + 1) % EVENT_QUEUE_SIZE;
        }
        _tail = kept;
    }

  private:
    struct Slot {
        mouse_event_t event;
        std::uint32_t time;  // the platform's event clock, in milliseconds
    };

    std::array<Slot, EVENT_QUEUE_SIZE> _slots{};
    std::uint64_t _head = 0;  // queue_head: the oldest event
    std::uint64_t _tail = 0;  // queue_tail: the next slot to write
};

}  // namespace cursorwatch
