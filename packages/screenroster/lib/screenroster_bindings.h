#pragma once

#include <cstdint>

#include "base/dynamic_library.h"
#include "screenroster.h"

namespace quorvel {

// The three exports the application calls, each resolved by name on its first
// use and kept. A missing export raises UnsupportedError.
class ScreenrosterBindings {
  public:
    explicit ScreenrosterBindings(const DynamicLibrary& library) : _library(library) {}

    int32_t init();
    void setCallback(display_callback_t callback);
    void shutdown();

  private:
    const DynamicLibrary& _library;
    int32_t (*_init)() = nullptr;
    void (*_setCallback)(display_callback_t) = nullptr;
    void (*_shutdown)() = nullptr;
};

}  // namespace quorvel
