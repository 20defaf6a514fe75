#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace quorvel {

// A native library opened at run time. The file is looked for first in the
// folder of the running executable, then at each candidate path in order.
// Once loaded, the library stays in the process after its handle closes: native
// libraries run threads of their own (a hotkey worker, a display watcher) that may
// still be running when the handle goes at exit, and their code must not go first.
class DynamicLibrary {
  public:
    // fileName: the platform's file name ("libcursorwatch.so" / "cursorwatch.dll").
    // Returns null and fills `error` (when given) with the loader's last message.
    static std::unique_ptr<DynamicLibrary> open(const std::string& fileName,
                                                const std::vector<std::string>& candidatePaths,
                                                std::string* error = nullptr);
    // The platform's file name of a library: "lib<name>.so" or "<name>.dll".
    static std::string platformFileName(const std::string& baseName);
    static std::string executableDirectory();

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // The export `name`; null when the library has none.
    void* rawSymbol(const char* name) const;
    template <typename Function>
    Function* symbol(const char* name) const {
        return reinterpret_cast<Function*>(rawSymbol(name));
    }

    // The export `name`; a library without it raises UnsupportedError
    // ("Could not resolve <name> in <path>").
    void* requiredRawSymbol(const char* name) const {
        if (void* found = rawSymbol(name)) return found;
        throw UnsupportedError("Could not resolve " + std::string(name) + " in " + _path);
    }

    // The export held in `kept`, looked up as requiredRawSymbol does on its first
    // use: a binding resolves each export by name once and keeps it.
    template <typename Function>
    Function* resolve(Function*& kept, const char* name) const {
        if (!kept) kept = reinterpret_cast<Function*>(requiredRawSymbol(name));
        return kept;
    }

    const std::string& path() const { return _path; }

  private:
    DynamicLibrary(void* handle, std::string path) : _handle(handle), _path(std::move(path)) {}
    void* _handle;
    std::string _path;
};

}  // namespace quorvel
