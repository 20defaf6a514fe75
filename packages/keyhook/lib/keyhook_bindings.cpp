#include "keyhook_bindings.h"

#include <string>
#include <utility>

#include "base/errors.h"

namespace quorvel {

KeyhookBindings::KeyhookBindings(std::shared_ptr<DynamicLibrary> library)
    : _library(std::move(library)) {}

template <typename Function>
Function* KeyhookBindings::_resolve(Function*& slot, const char* name) const {
    if (!slot) slot = _library->symbol<Function>(name);
    if (!slot) {
        throw UnsupportedError("Could not resolve " + std::string(name) + " in " +
                               _library->path());
    }
    return slot;
}

int32_t KeyhookBindings::keyhook_init() {
    return _resolve(_init, "keyhook_init")();
}

void KeyhookBindings::keyhook_set_callback(hotkey_callback_t callback) {
    _resolve(_setCallback, "keyhook_set_callback")(callback);
}

int32_t KeyhookBindings::keyhook_register_hotkey(int32_t id, int32_t virtualKey,
                                                 int32_t modifiers) {
    return _resolve(_registerHotkey, "keyhook_register_hotkey")(id, virtualKey, modifiers);
}

}  // namespace quorvel
