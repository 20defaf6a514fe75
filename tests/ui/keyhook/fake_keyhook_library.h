/*
 * Wraps the fake keyhook library's control exports for the tests. It opens the library file once,
 * then resolves each control symbol by name on every call. Setting results, counting starts,
 * reading registrations and pressing hotkeys all act on the fake's process-wide state.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/dynamic_library.h"

namespace quorvel {

// The fake's controls, from the same file the binding opens.
class FakeKeyhookLibrary {
  public:
    explicit FakeKeyhookLibrary(const std::string& path)
        : _library(DynamicLibrary::open(path, {path})) {}

    void setInitResult(int32_t result) {
        _library->symbol<void(int32_t)>("fake_keyhook_set_init_result")(result);
    }
    void setRegisterResult(int32_t id, int32_t result) {
        _library->symbol<void(int32_t, int32_t)>("fake_keyhook_set_register_result")(id, result);
    }
    int initCalls() const { return _library->symbol<int()>("fake_keyhook_init_calls")(); }
    // Every registration so far: id, key code and modifiers of each in turn.
    std::vector<int32_t> registrations() const {
        const auto read = _library->symbol<int(int32_t*, int)>("fake_keyhook_registrations");
        // The first call passes no buffer and capacity 0, so it copies nothing and only returns
        // the count; that count sizes the vector the second call fills.
        std::vector<int32_t> values(static_cast<std::size_t>(read(nullptr, 0)));
        read(values.data(), static_cast<int>(values.size()));
        return values;
    }
    std::vector<int32_t> lastRegistration() const {
        const std::vector<int32_t> values = registrations();
        // Values come in triples, so fewer than three means no registration yet; otherwise the
        // last three are returned, e.g. {3,0x33,7,-8,0x1FF,0x4007} gives {-8,0x1FF,0x4007}.
        if (values.size() < 3) return {};
        return {values.end() - 3, values.end()};
    }
    void press(std::vector<int32_t> ids) {
        _library->symbol<void(const int32_t*, int)>("fake_keyhook_press")(
            ids.data(), static_cast<int>(ids.size()));
    }

  private:
    std::unique_ptr<DynamicLibrary> _library;
};

}  // namespace quorvel
