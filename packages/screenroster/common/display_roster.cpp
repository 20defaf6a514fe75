// The exports that only read or hand over the list, the same on every platform.
#include "display_roster.h"

#include <algorithm>
#include <condition_variable>

namespace screenroster {
namespace {

std::mutex workerStateMutex;
std::condition_variable workerStateCondition;

}  // namespace

// The predicate is checked under the lock before sleeping and after each wake-up, so a worker that
// settled earlier is seen at once. False means the limit passed with settled() still false.
bool waitForWorker(const std::function<bool()>& settled) {
    std::unique_lock lock(workerStateMutex);
    return workerStateCondition.wait_for(lock, kWorkerStartLimit, settled);
}

void workerStateChanged() {
    // Under the lock, so that a waiter between its look and its sleep misses nothing.
    const std::lock_guard lock(workerStateMutex);
    workerStateCondition.notify_all();
}

// The id is the position in this enumeration: the third display appended after a reset gets id 2.
bool DisplayRoster::append(int32_t x, int32_t y, int32_t width, int32_t height, bool primary,
                           double scaleFactor) {
    if (full()) return false;
    _displays[_count] = display_info_t{_count, x, y, width, height, primary ? 1 : 0, scaleFactor};
    ++_count;
    return true;
}

void DisplayRoster::ensurePrimary() {
    const bool anyPrimary = std::any_of(_displays, _displays + _count,
                                        [](const display_info_t& d) { return d.is_primary != 0; });
    // An empty list stays empty.
    if (!anyPrimary && _count > 0) _displays[0].is_primary = 1;
}

DisplayRoster::Snapshot DisplayRoster::snapshot() const {
    // Only the first _count records are copied, and operator== looks no further, so the rest never
    // matters.
    Snapshot copy{{}, _count};
    std::copy_n(_displays, _count, copy.displays.begin());
    return copy;
}

bool DisplayRoster::Snapshot::operator==(const Snapshot& other) const {
    const auto same = [](const display_info_t& a, const display_info_t& b) {
        return a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width &&
               a.height == b.height && a.is_primary == b.is_primary &&
               a.scale_factor == b.scale_factor;
    };
    // Lists of different length differ. A NaN scale makes a display unequal to itself, so such a
    // list always counts as changed.
    return count == other.count &&
           std::equal(displays.begin(), displays.begin() + count, other.displays.begin(), same);
}

void DisplayRoster::forgetCallbackAndList() {
    std::lock_guard lock(_mutex);
    _callback.store(nullptr);
    _count = 0;
}

int32_t DisplayRoster::copyTo(display_info_t* out, int32_t* inoutCount) {
    std::lock_guard lock(_mutex);
    // Copies at most what the caller has room for and always reports the full count: with 3
    // displays and room for 2, 2 are copied and *inoutCount becomes 3. A count of 0 therefore asks
    // only for the size.
    std::copy_n(_displays, std::min(*inoutCount, _count), out);
    *inoutCount = _count;
    return SCREENROSTER_OK;
}

int32_t DisplayRoster::count() {
    std::lock_guard lock(_mutex);
    return _count;
}

DisplayRoster& roster() {
    // Created on first use; C++ makes that initialization thread-safe.
    static DisplayRoster instance;
    return instance;
}

}  // namespace screenroster

extern "C" {

void screenroster_set_callback(display_callback_t callback) {
    screenroster::roster().setCallback(callback);
}

int32_t screenroster_get_displays(display_info_t* out, int32_t* inout_count) {
    // Checked before init, so a bad call starts no worker.
    if (!inout_count || *inout_count < 0 || (*inout_count > 0 && !out)) {
        return SCREENROSTER_ERROR_ARGUMENT;
    }
    if (const int32_t code = screenroster_init(); code != SCREENROSTER_OK) return code;
    return screenroster::roster().copyTo(out, inout_count);
}

int32_t screenroster_get_display_count(void) {
    // -1 marks a failed init, since a real count is never negative.
    if (screenroster_init() != SCREENROSTER_OK) return -1;
    return screenroster::roster().count();
}

}  // extern "C"
