#include "keyhook_bindings.h"

#include <utility>

namespace quorvel {

KeyhookBindings::KeyhookBindings(std::shared_ptr<DynamicLibrary> library)
    : _library(std::move(library)) {}

int32_t KeyhookBindings::keyhook_init() {
    return _library->resolve(_init, "keyhook_init")();
}

void KeyhookBindings::keyhook_set_callback(hotkey_callback_t callback) {
    _library->resolve(_setCallback, "keyhook_set_callback")(callback);
}

int32_t KeyhookBindings::keyhook_register_hotkey(int32_t id, int32_t virtualKey,
                                                 int32_t modifiers) {
    return _library->resolve(_registerHotkey, "keyhook_register_hotkey")(id, virtualKey, modifiers);
}

}  // namespace quorvel
