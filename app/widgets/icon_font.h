#pragma once

namespace quorvel {

// The icon font of the toolbar and the overlays; the toolbar window loads it from
// the asset folder.
inline constexpr const char* kIconFontFamily = "FluentSystemIcons-Regular";

}  // namespace quorvel
