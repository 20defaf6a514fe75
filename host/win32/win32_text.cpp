/*
 * Converts text between the system's UTF-16 and UTF-8, and reads a window's title and class name
 * as UTF-8. Every conversion is done in two passes: one call measures the output and a second call
 * fills it.
 */
#include "host/win32/win32_text.h"

#include <cwchar>

namespace quorvel::host::win32 {

namespace {

// The explicit length keeps the terminator out of the result, and an empty input returns early.
// WC_ERR_INVALID_CHARS makes the sizing call fail on an unpaired surrogate, so that input gives an
// empty string.
std::string convertToUtf8(const wchar_t* wide, int length) {
    if (wide == nullptr || length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    // The size was already measured, so the result of this call is not checked.
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

}  // namespace

std::string wideToUtf8(const wchar_t* wide) {
    return wide == nullptr ? std::string() : convertToUtf8(wide, static_cast<int>(wcslen(wide)));
}

std::string wideToUtf8(const std::wstring& wide) {
    return convertToUtf8(wide.data(), static_cast<int>(wide.size()));
}

std::wstring utf8ToWide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // No invalid-character flag is passed here, so this direction does not get the wide-to-UTF-8
    // rule that turns bad input into an empty string.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string windowTitle(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    // The buffer has one extra slot for the terminator. The resize keeps only the characters
    // actually copied, which handles a title that shrank after it was measured. For example, the
    // title "Notes" gives length 5, a buffer of 6, 5 copied and a final size of 5.
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, title.data(), length + 1);
    title.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return wideToUtf8(title);
}

std::string windowClassName(HWND window) {
    wchar_t name[256] = {};
    // A longer class name is truncated to fit the 255 characters plus terminator.
    const int length = GetClassNameW(window, name, 256);
    if (length <= 0) return "Unknown";
    return convertToUtf8(name, length);
}

}  // namespace quorvel::host::win32
