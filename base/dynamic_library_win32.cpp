/*
 * Implements the Windows side of DynamicLibrary: it opens a DLL by trying the executable's folder
 * first and then each path the caller gives, pins whatever loads, and looks up symbols with
 * GetProcAddress. Paths stay UTF-8 in std::string and are converted to UTF-16 only at the Win32
 * calls, with narrow converting back. When every attempt fails, the caller gets the system's text
 * for the last load error, or "library not found" when there was no path to try.
 */
#include <windows.h>

#include <filesystem>
#include <string>

#include "base/dynamic_library.h"

namespace quorvel {

namespace {

// Asks for the needed length first by passing a null output buffer, then converts into a string of
// exactly that size; empty or unconvertible input gives an empty string because the length is 0.
std::wstring widen(const std::string& utf8) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            length);
    }
    return wide;
}

std::string narrow(const std::wstring& wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                            length, nullptr, nullptr);
    }
    return utf8;
}

// FormatMessageA allocates the text itself; when it finds nothing the message falls back to "error
// <code>".
std::string systemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // Trailing CR and LF are stripped so the message fits inside one log line.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

std::string DynamicLibrary::platformFileName(const std::string& baseName) {
    return baseName + ".dll";
}

// A truncated path comes back with a length equal to the buffer size, so the buffer doubles until
// the path fits: a 300-character path returns 260 with the first 260-wide buffer, then 300 with
// 520. A length of 0 means failure and gives an empty string, which open takes as "skip the
// executable's folder".
std::string DynamicLibrary::executableDirectory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return narrow(std::filesystem::path(buffer).parent_path().wstring());
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& fileName,
                                                     const std::vector<std::string>& candidatePaths,
                                                     std::string* error) {
    std::vector<std::string> attempts;
    // The executable's folder is tried first, so a copy beside the program wins over every
    // candidate path.
    if (const std::string dir = executableDirectory(); !dir.empty()) {
        attempts.push_back(dir + "\\" + fileName);
    }
    attempts.insert(attempts.end(), candidatePaths.begin(), candidatePaths.end());

    std::string lastError = "library not found: " + fileName;
    for (const std::string& path : attempts) {
        // The first path that loads is kept and the rest are not tried.
        if (HMODULE handle = LoadLibraryW(widen(path).c_str())) {
            // Pinned: FreeLibrary then leaves it loaded until the process ends.
            HMODULE pinned = nullptr;
            // The module is found by an address inside it, its handle being its base address; the
            // pin's result is not checked, and the handle from LoadLibraryW is what the object
            // keeps.
            GetModuleHandleExW(
                GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                reinterpret_cast<LPCWSTR>(handle), &pinned);
            return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, path));
        }
        // Only the last failure's text is kept for the caller.
        lastError = systemMessage(GetLastError());
    }
    // The error output is optional; a null pointer just discards the text.
    if (error) *error = lastError;
    return nullptr;
}

// Because the module was pinned in open, it stays mapped after this call, so pointers from
// rawSymbol outlive the object.
DynamicLibrary::~DynamicLibrary() {
    FreeLibrary(static_cast<HMODULE>(_handle));
}

// Null when the module exports no symbol of that name.
void* DynamicLibrary::rawSymbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(_handle), name));
}

}  // namespace quorvel
