#include "keyhook_binding.h"

#include <utility>

#include "base/errors.h"

namespace quorvel {
namespace {

const std::string libraryFileName = DynamicLibrary::platformFileName("keyhook");
// Where a build of the library on its own puts it, relative to the working folder.
const std::string sourceTreeLibrary = "packages/keyhook/linux/build/bin/" + libraryFileName;
const std::string buildCommand =
    "cmake -S packages/keyhook/linux -B packages/keyhook/linux/build && "
    "cmake --build packages/keyhook/linux/build";

}  // namespace

Keyhook& Keyhook::instance() {
    static Keyhook* const keyhook =
        new Keyhook({libraryFileName, sourceTreeLibrary, "../" + sourceTreeLibrary});
    return *keyhook;
}

Keyhook::Keyhook(std::vector<std::string> libraryCandidates)
    : _libraryCandidates(std::move(libraryCandidates)) {}

void Keyhook::init() {
    if (_initialized) return;
    auto bindings = std::make_unique<KeyhookBindings>(_loadLibrary());
    if (const int32_t result = bindings->keyhook_init(); result != 0) {
        throw StateError("keyhook_init failed: " + std::to_string(result));
    }
    auto callback = std::make_unique<NativeHotkeyCallback>([this](int32_t id) { _onHotkey(id); });
    bindings->keyhook_set_callback(callback->nativeFunction());
    _bindings = std::move(bindings);
    _callback = std::move(callback);
    _initialized = true;
}

int32_t Keyhook::registerHotkey(int id, int keyCode, int modifiers) {
    if (!_initialized) init();
    return _bindings->keyhook_register_hotkey(id, keyCode, modifiers);
}

std::shared_ptr<DynamicLibrary> Keyhook::_loadLibrary() {
    if (!_library) {
        _library = DynamicLibrary::open(libraryFileName, _libraryCandidates);
        if (!_library) {
            throw UnsupportedError("Could not load " + libraryFileName +
                                   ". Build with: " + buildCommand);
        }
    }
    return _library;
}

void Keyhook::_onHotkey(int id) {
    _events.add(KeyhookEvent{id});
}

}  // namespace quorvel
