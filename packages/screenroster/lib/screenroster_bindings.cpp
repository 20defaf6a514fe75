/*
 * Each call resolves its export by name through the shared library, then calls it with the given
 * arguments.
 */
#include "screenroster_bindings.h"

namespace quorvel {

int32_t ScreenrosterBindings::init() {
    return _library.resolve(_init, "screenroster_init")();
}

void ScreenrosterBindings::setCallback(display_callback_t callback) {
    _library.resolve(_setCallback, "screenroster_set_callback")(callback);
}

void ScreenrosterBindings::shutdown() {
    _library.resolve(_shutdown, "screenroster_shutdown")();
}

}  // namespace quorvel
