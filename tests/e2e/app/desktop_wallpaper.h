#pragma once

#include <string>

// A solid wallpaper as desktops set one: the root window's background, and the
// pixmap that compositing managers paint the bare desktop from. Kept apart because
// Xlib's macros clash with Qt and GoogleTest.
class DesktopWallpaper {
  public:
    // `colour` is 0xRRGGBB.
    DesktopWallpaper(const std::string& display, unsigned long colour);
    ~DesktopWallpaper();
    DesktopWallpaper(const DesktopWallpaper&) = delete;
    DesktopWallpaper& operator=(const DesktopWallpaper&) = delete;

  private:
    struct _XDisplay* _display = nullptr;
    unsigned long _pixmap = 0;
};
