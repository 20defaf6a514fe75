// What a recording shows, composed on the server frame after frame like a
// screenshot: a region of the screen without the listed windows, or one window
// from its own contents wherever it goes, with the drawing over it.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame_canvas.h"
#include "window_tree.h"
#include "x_connection.h"

namespace screengrab {

class RecordingFrames {
  public:
    enum class Outcome { composed, unchanged, ended };

    virtual ~RecordingFrames() = default;
    // The video's size: even, as H.264 in 4:2:0 needs.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Composes the next frame into a canvas of the video's size. `unchanged`: the
    // last frame stays (nothing could be composed this time); `ended`: what is
    // recorded is gone, and endReason() says why.
    virtual Outcome compose(XConnection& connection, const FrameCanvas& canvas) = 0;
    // Gives back what it keeps on the server, on the connection it composed with;
    // when that server went away, only forgets it.
    virtual void release(bool serverGone) { (void)serverGone; }
    const std::string& endReason() const { return _endReason; }

  protected:
    Outcome end(std::string reason) {
        _endReason = std::move(reason);
        return Outcome::ended;
    }

  private:
    std::string _endReason;
};

// A region of the screen (root coordinates, of even size) without the windows
// that hold the listed ones.
std::unique_ptr<RecordingFrames> regionFrames(const Rect& region, std::vector<Window> excluded);
// The window's visible frame as it was at the start (its size rounded down to
// even); null when the window cannot be recorded (the thread's error text says why).
std::unique_ptr<RecordingFrames> windowFrames(XConnection& connection, Window window);

}  // namespace screengrab
