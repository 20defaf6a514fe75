/*
 * Implements DynamicLibrary on Linux through dlopen. The search list starts with the running
 * executable's folder, found through /proc/self/exe, followed by the candidate paths, and the
 * first path that loads wins.
 */
#include "base/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>

namespace quorvel {

std::string DynamicLibrary::platformFileName(const std::string& baseName) {
    return "lib" + baseName + ".so";
}

std::string DynamicLibrary::executableDirectory() {
    std::array<char, 4096> buffer{};
    // readlink writes no terminator, so the string is built from the returned length. A failed
    // read gives an empty folder, which open then skips.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)))
        .parent_path()
        .string();
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& fileName,
                                                     const std::vector<std::string>& candidatePaths,
                                                     std::string* error) {
    std::vector<std::string> attempts;
    if (const std::string dir = executableDirectory(); !dir.empty()) {
        attempts.push_back((std::filesystem::path(dir) / fileName).string());
    }
    attempts.insert(attempts.end(), candidatePaths.begin(), candidatePaths.end());

    std::string lastError = "library not found: " + fileName;
    for (const std::string& path : attempts) {
        // RTLD_NOW resolves every undefined symbol at load time, so a library with a missing
        // dependency fails here rather than on its first call.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
            return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, path));
        }
        // Only the last failing path's loader message is kept. With no paths to try, the not-found
        // text stays.
        if (const char* message = dlerror()) lastError = message;
    }
    if (error) *error = lastError;
    return nullptr;
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(_handle);
}

void* DynamicLibrary::rawSymbol(const char* name) const {
    return dlsym(_handle, name);
}

}  // namespace quorvel
