#include "cursor_watch_library.h"

#include <utility>

#include "base/errors.h"
#include "base/log.h"

namespace quorvel {

namespace {

const LogTag log("[CursorWatch]");

}  // namespace

CursorWatchLibraryLocation CursorWatchLibraryLocation::standard() {
    const std::string fileName = DynamicLibrary::platformFileName("cursorwatch");
    const std::string buildTreePath = "build/linux/bundle/" + fileName;
    return {fileName,
            {fileName, buildTreePath, "../" + buildTreePath},
            "cmake --preset linux && cmake --build --preset linux --target cursorwatch"};
}

CursorWatchLibrary::CursorWatchLibrary(CursorWatchLibraryLocation location)
    : _location(std::move(location)) {}

DynamicLibrary& CursorWatchLibrary::_loadLibrary() {
    if (!_lib) {
        _lib = DynamicLibrary::open(_location.fileName, _location.candidatePaths);
        if (!_lib) {
            throw UnsupportedError("Could not load " + _location.fileName +
                                   ". Make sure to build it first with: " + _location.buildCommand);
        }
        log.line("Loaded library from: " + _lib->path());
    }
    return *_lib;
}

template <typename Function>
Function* CursorWatchLibrary::_resolveOptional(Function*& slot, bool& looked,
                                               const char* exportName) {
    if (!looked) {
        slot = _loadLibrary().symbol<Function>(exportName);
        looked = true;
    }
    return slot;
}

std::int32_t CursorWatchLibrary::init() {
    return _loadLibrary().resolve(_init, "cursorwatch_init")();
}

std::int32_t CursorWatchLibrary::startTracking() {
    return _loadLibrary().resolve(_startTracking, "cursorwatch_start_tracking")();
}

std::int32_t CursorWatchLibrary::stopTracking() {
    return _loadLibrary().resolve(_stopTracking, "cursorwatch_stop_tracking")();
}

std::int32_t CursorWatchLibrary::hasEvent() {
    return _loadLibrary().resolve(_hasEvent, "cursorwatch_has_event")();
}

std::int32_t CursorWatchLibrary::getEvent(std::int32_t* type, double* x, double* y,
                                          std::int32_t* buttonMask) {
    return _loadLibrary().resolve(_getEvent, "cursorwatch_get_event")(type, x, y, buttonMask);
}

const char* CursorWatchLibrary::getError() {
    return _loadLibrary().resolve(_getError, "cursorwatch_get_error")();
}

bool CursorWatchLibrary::setEventCallback(cursorwatch_event_callback callback, void* context) {
    auto* set = _resolveOptional(_setEventCallback, _lookedForSetEventCallback,
                                 "cursorwatch_set_event_callback");
    if (set == nullptr) return false;
    set(callback, context);
    return true;
}

bool CursorWatchLibrary::discardEventsUntil(std::uint32_t time) {
    auto* discard = _resolveOptional(_discardEventsUntil, _lookedForDiscardEventsUntil,
                                     "cursorwatch_discard_events_until");
    if (discard == nullptr) return false;
    discard(time);
    return true;
}

}  // namespace quorvel
