/*
 * Copies the library's window record into a WindowInfoData that owns its texts, and renders one as
 * a single line of text.
 */
#include "window_info_data.h"

#include <cstring>
#include <sstream>

namespace quorvel {
namespace {

template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    // The search is bounded by the field's size N, so a field with no NUL yields all N bytes
    // instead of reading past it; "abc" then NUL gives length 3.
    const void* end = std::memchr(field, '\0', N);
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : N;
    return std::string(field, length);
}

}  // namespace

WindowInfoData WindowInfoData::fromNative(const WindowInfo& record) {
    return {record.hwnd,
            record.left,
            record.top,
            record.right,
            record.bottom,
            fieldText(record.title),
            fieldText(record.className)};
}

std::string WindowInfoData::toString() const {
    std::ostringstream text;
    // std::dec after the hex hwnd keeps the four edges in decimal.
    text << "WindowInfoData(hwnd: 0x" << std::hex << hwnd << std::dec << ", title: \"" << title
         << "\", class: \"" << className << "\", bounds: (" << left << ", " << top << ", " << right
         << ", " << bottom << "))";
    return text.str();
}

}  // namespace quorvel
