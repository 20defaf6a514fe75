// The 32-bit picture a capture is composed into, and the frame read out of it.
// Where the server shares memory with us (MIT-SHM pixmaps) it draws straight into
// memory of the calling thread and nothing is copied; else the picture is read
// once. Either way the frame stays valid until the thread captures again.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include "screengrab.h"
#include "x_connection.h"

namespace screengrab {

class FrameCanvas {
  public:
    FrameCanvas(XConnection& connection, int width, int height);
    ~FrameCanvas();
    FrameCanvas(const FrameCanvas&) = delete;
    FrameCanvas& operator=(const FrameCanvas&) = delete;

    // False when the server offers no 32-bit pictures (the error text is set).
    bool valid() const { return _picture != None; }
    Picture picture() const { return _picture; }
    Pixmap pixmap() const { return _pixmap; }
    int width() const { return _width; }
    int height() const { return _height; }

    // The composed pixels as BGRA rows once the server has drawn everything; null
    // on failure (the error text says why).
    CaptureFrame* finish();

  private:
    bool createShared();
    CaptureFrame* readCopy();

    XConnection& _connection;
    int _width;
    int _height;
    Pixmap _pixmap = None;
    Picture _picture = None;
    XShmSegmentInfo* _segment = nullptr;  // attached by the server while the canvas lives
};

}  // namespace screengrab
