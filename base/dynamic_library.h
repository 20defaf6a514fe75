#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

    void* rawSymbol(const char* name) const;
    template <typename Function>
    Function* symbol(const char* name) const {
        return reinterpret_cast<Function*>(rawSymbol(name));
    }
    const std::string& path() const { return _path; }

  private:
    DynamicLibrary(void* handle, std::string path) : _handle(handle), _path(std::move(path)) {}
    void* _handle;
    std::string _path;
};

}  // namespace quorvel
