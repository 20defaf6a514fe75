#include "screenroster_bindings.h"

#include <string>

#include "base/errors.h"

namespace quorvel {

template <typename Function>
Function* ScreenrosterBindings::_resolve(Function*& kept, const char* name) {
    if (!kept) {
        kept = _library.symbol<Function>(name);
        if (!kept) {
            throw UnsupportedError(std::string("Could not find ") + name + " in " +
                                   _library.path());
        }
    }
    return kept;
}

int32_t ScreenrosterBindings::init() {
    return _resolve(_init, "screenroster_init")();
}

void ScreenrosterBindings::setCallback(display_callback_t callback) {
    _resolve(_setCallback, "screenroster_set_callback")(callback);
}

void ScreenrosterBindings::shutdown() {
    _resolve(_shutdown, "screenroster_shutdown")();
}

}  // namespace quorvel
