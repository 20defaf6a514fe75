#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/dynamic_library.h"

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
// process; while it cannot be opened, every lookup tries again and raises LoadError.
class CursorWatchLibrary {
  public:
    class LoadError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    explicit CursorWatchLibrary(CursorWatchLibraryLocation location);

    std::int32_t init();
    std::int32_t startTracking();
    std::int32_t stopTracking();
    std::int32_t hasEvent();
    std::int32_t getEvent(std::int32_t* type, double* x, double* y, std::int32_t* buttonMask);
    const char* getError();

  private:
    template <typename Function>
    Function* _resolve(Function*& slot, const char* exportName);
    DynamicLibrary& _loadLibrary();

    CursorWatchLibraryLocation _location;
    std::unique_ptr<DynamicLibrary> _lib;
    std::int32_t (*_init)() = nullptr;
    std::int32_t (*_startTracking)() = nullptr;
    std::int32_t (*_stopTracking)() = nullptr;
    std::int32_t (*_hasEvent)() = nullptr;
    std::int32_t (*_getEvent)(std::int32_t*, double*, double*, std::int32_t*) = nullptr;
    const char* (*_getError)() = nullptr;
};

}  // namespace quorvel
