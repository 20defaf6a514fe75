#pragma once

#include <cstdint>
#include <string>

#include "screengrab.h"

namespace quorvel {

// One window of the library's list, read out of its record: the four edges as
// given (right and bottom exclusive), title and class name.
struct WindowInfoData {
    std::int64_t hwnd = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::string title;
    std::string className;

    // Texts end at the first NUL or after the field's 256 bytes.
    static WindowInfoData fromNative(const WindowInfo& record);

    // "WindowInfoData(hwnd: 0x1a, title: "...", class: "...", bounds: (l, t, r, b))"
    std::string toString() const;

    bool operator==(const WindowInfoData&) const = default;
};

}  // namespace quorvel
