#pragma once

#include <QImage>
#include <QRect>
#include <string>

struct _XDisplay;

// The root visual's pixel for a colour given as 0xRRGGBB, at 24 bits or at 30 (10
// bits a channel).
unsigned long rootPixelOf(_XDisplay* display, unsigned long colour);

// The screen as the X server shows it, read from the root window whatever its depth:
// ffmpeg's x11grab refuses 30-bit screens. Kept apart because Xlib's macros clash
// with Qt and GoogleTest.
class RootPixels {
  public:
    explicit RootPixels(const std::string& display);
    ~RootPixels();
    RootPixels(const RootPixels&) = delete;
    RootPixels& operator=(const RootPixels&) = delete;

    // The root window's depth; 0 without a connection.
    int depth() const;
    // The whole root, 8 bits a channel, without the pointer; a null image when it
    // cannot be read.
    QImage read() const;

  private:
    _XDisplay* _display = nullptr;
};
