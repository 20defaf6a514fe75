#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/dynamic_library.h"
#include "cursorwatch.h"

namespace quorvel {

// Where the library file is looked for, and how the user builds it when it is missing.
struct CursorWatchLibraryLocation {
    std::string fileName;
    std::vector<std::string> candidatePaths;
    std::string buildCommand;

    // The executable's folder, the platform's library search, then the build trees
    // below the working folder and its parent.
    static CursorWatchLibraryLocation standard();
};

// The exports of the cursorwatch library, each resolved by name on its first use
// and kept. The file is opened on the first lookup and stays open for the
// process; while it cannot be opened, every lookup tries again and raises
// UnsupportedError, as does a missing export.
class CursorWatchLibrary {
  public:
    explicit CursorWatchLibrary(CursorWatchLibraryLocation location);

    std::int32_t init();
    std::int32_t startTracking();
    std::int32_t stopTracking();
    std::int32_t hasEvent();
    std::int32_t getEvent(std::int32_t* type, double* x, double* y, std::int32_t* buttonMask);
    const char* getError();
    // The optional exports, which older builds of the library lack: false when
    // the library has none (loading failures still raise UnsupportedError).
    bool setEventCallback(cursorwatch_event_callback callback, void* context);
    bool discardEventsUntil(std::uint32_t time);

  private:
    // Null when the export is missing.
    template <typename Function>
    Function* _resolveOptional(Function*& slot, bool& looked, const char* exportName);
    DynamicLibrary& _loadLibrary();

    CursorWatchLibraryLocation _location;
    std::unique_ptr<DynamicLibrary> _lib;
    std::int32_t (*_init)() = nullptr;
    std::int32_t (*_startTracking)() = nullptr;
    std::int32_t (*_stopTracking)() = nullptr;
    std::int32_t (*_hasEvent)() = nullptr;
    std::int32_t (*_getEvent)(std::int32_t*, double*, double*, std::int32_t*) = nullptr;
    const char* (*_getError)() = nullptr;
    void (*_setEventCallback)(cursorwatch_event_callback, void*) = nullptr;
    bool _lookedForSetEventCallback = false;
    void (*_discardEventsUntil)(std::uint32_t) = nullptr;
    bool _lookedForDiscardEventsUntil = false;
};

}  // namespace quorvel
