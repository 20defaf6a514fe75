#pragma once

#include <cstdint>
#include <memory>

#include "base/dynamic_library.h"
#include "keyhook.h"

namespace quorvel {

// The exports of the keyhook library that the application calls, each resolved
// by name on its first use and kept. An export the library lacks raises
// UnsupportedError when it is first called.
class KeyhookBindings {
  public:
    explicit KeyhookBindings(std::shared_ptr<DynamicLibrary> library);

    int32_t keyhook_init();
    void keyhook_set_callback(hotkey_callback_t callback);
    int32_t keyhook_register_hotkey(int32_t id, int32_t virtualKey, int32_t modifiers);

  private:
    std::shared_ptr<DynamicLibrary> _library;
    decltype(::keyhook_init)* _init = nullptr;
    decltype(::keyhook_set_callback)* _setCallback = nullptr;
    decltype(::keyhook_register_hotkey)* _registerHotkey = nullptr;
};

}  // namespace quorvel
