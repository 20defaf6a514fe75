// The hook of the test library: installing always works and the test queues the events.
#include "fake_mouse_hook.h"

#include "mouse_hook.h"

namespace cursorwatch {
namespace {
bool installed = false;
}

bool installMouseHook() {
    installed = true;
    return true;
}

bool mouseHookInstalled() {
    return installed;
}

void removeMouseHook() {
    installed = false;
}

void finishMouseHookRemoval() {}

void releaseMouseHook() {}

}  // namespace cursorwatch

extern "C" CURSORWATCH_API void cursorwatch_fake_queue(std::int32_t type, double x, double y,
                                                       std::int32_t button_mask,
                                                       std::uint32_t time) {
    cursorwatch::queueMouseEvent({x, y, type, button_mask}, time);
}
