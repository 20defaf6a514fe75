/*
 * Loads the screenroster library on first init, starts it through its exports, and hands it a
 * callback that turns each reported display list into a DisplayChangedEvent on the broadcast. The
 * loaded library stays for the life of the process. The bindings and the callback are stored only
 * after the library starts. Dispose stops the library before it frees the callback and closes the
 * stream.
 */
#include "screenroster_binding.h"

#include <string>

#include "base/errors.h"

namespace quorvel {

namespace {

// Where a development build of the library on its own puts it, by platform folder
// and build output folder.
constexpr char kPlatformFolder[] = "linux";
constexpr char kBuildFolder[] = "build";
constexpr char kBuildCommand[] =
    "cmake --preset linux && cmake --build --preset linux --target screenroster";

// The paths are listed in this order: the bare file name, then linux/build/bin/ under
// packages/screenroster/, under ../packages/screenroster/, and under the working directory.
std::vector<std::string> candidatePaths(const std::string& fileName) {
    const std::string inPackage =
        std::string(kPlatformFolder) + "/" + kBuildFolder + "/bin/" + fileName;
    return {fileName, "packages/screenroster/" + inPackage, "../packages/screenroster/" + inPackage,
            inPackage};
}

}  // namespace

Screenroster& Screenroster::instance() {
    static Screenroster screenroster;
    return screenroster;
}

const DynamicLibrary& Screenroster::_loadLibrary() {
    // A failed load leaves _library empty, so the next init tries again.
    if (!_library) {
        const std::string fileName = DynamicLibrary::platformFileName("screenroster");
        _library = DynamicLibrary::open(fileName, candidatePaths(fileName));
        if (!_library) {
            throw UnsupportedError(
                "Could not load " + fileName + ". Build with: " + kBuildCommand +
                ". For development, copy the DLL to the build output directory.");
        }
    }
    return *_library;
}

void Screenroster::init() {
    if (_initialized) return;
    // Kept local until every step passes, so a throw leaves nothing stored and the object
    // uninitialised.
    ScreenrosterBindings bindings(_loadLibrary());

    if (const int32_t result = bindings.init(); result != 0) {
        throw StateError("screenroster_init failed: " + std::to_string(result));
    }

    auto callback = std::make_unique<NativeDisplayCallback>(
        &_uiContext,
        [this](const std::vector<display_info_t>& records) { _onDisplayChanged(records); });
    bindings.setCallback(callback->nativeFunction());
    _bindings.emplace(bindings);
    _callback = std::move(callback);
    _initialized = true;
}

void Screenroster::_onDisplayChanged(const std::vector<display_info_t>& records) {
    DisplayChangedEvent event;
    // One event per call, even when the list is empty.
    event.displays.reserve(records.size());
    for (const display_info_t& record : records) {
        event.displays.push_back(screenroster::DisplayInfo::fromRecord(record));
    }
    _events.add(event);
}

void Screenroster::dispose() {
    if (!_initialized) return;
    // The library drops the pointer before it becomes invalid.
    _bindings->shutdown();
    _callback.reset();
    _events.close();
    _initialized = false;
}

}  // namespace quorvel
