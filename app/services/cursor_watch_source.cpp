#include "services/cursor_watch_source.h"

namespace quorvel {

CursorWatchSource& BoundCursorWatch::instance() {
    // Lives for the whole process, like the binding it wraps.
    static auto* const source = new BoundCursorWatch(CursorWatch::instance());
    return *source;
}

}  // namespace quorvel
