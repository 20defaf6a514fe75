// A stand-in for the keyhook library with the same exports, plus controls for
// the tests: the results of keyhook_init and of the registrations, the calls it
// received, and a hotkey press reported from a thread of its own as the library's
// worker would.
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "keyhook.h"

namespace {

std::mutex stateMutex;
int32_t initResult = KEYHOOK_OK;
std::map<int32_t, int32_t> registerResults;  // by hotkey id; KEYHOOK_OK for the others
int initCalls = 0;
hotkey_callback_t callback = nullptr;
std::vector<int32_t> registrations;  // id, key code, modifiers of each call in turn

}  // namespace

extern "C" {

KEYHOOK_API int32_t keyhook_init(void) {
    const std::lock_guard lock(stateMutex);
    ++initCalls;
    return initResult;
}

KEYHOOK_API void keyhook_set_callback(hotkey_callback_t newCallback) {
    const std::lock_guard lock(stateMutex);
    callback = newCallback;
}

#ifndef FAKE_KEYHOOK_WITHOUT_REGISTER
KEYHOOK_API int32_t keyhook_register_hotkey(int32_t id, int32_t virtual_key, int32_t modifiers) {
    const std::lock_guard lock(stateMutex);
    registrations.insert(registrations.end(), {id, virtual_key, modifiers});
    const auto result = registerResults.find(id);
    return result == registerResults.end() ? KEYHOOK_OK : result->second;
}
#endif

KEYHOOK_API void fake_keyhook_set_register_result(int32_t id, int32_t result) {
    const std::lock_guard lock(stateMutex);
    registerResults[id] = result;
}

KEYHOOK_API void fake_keyhook_set_init_result(int32_t result) {
    const std::lock_guard lock(stateMutex);
    initResult = result;
}

KEYHOOK_API int fake_keyhook_init_calls(void) {
    const std::lock_guard lock(stateMutex);
    return initCalls;
}

// Copies up to `capacity` values of the registrations so far; returns how many there are.
KEYHOOK_API int fake_keyhook_registrations(int32_t* out, int capacity) {
    const std::lock_guard lock(stateMutex);
    for (int i = 0; i < capacity && i < static_cast<int>(registrations.size()); ++i) {
        out[i] = registrations[static_cast<std::size_t>(i)];
    }
    return static_cast<int>(registrations.size());
}

// Calls the callback with each id on one other thread and waits for it to finish.
KEYHOOK_API void fake_keyhook_press(const int32_t* ids, int count) {
    hotkey_callback_t current;
    {
        const std::lock_guard lock(stateMutex);
        current = callback;
    }
    std::thread worker([current, ids, count] {
        for (int i = 0; i < count; ++i) {
            if (current) current(ids[i]);
        }
    });
    worker.join();
}

}  // extern "C"
