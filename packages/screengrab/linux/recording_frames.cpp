#include "recording_frames.h"

#include <algorithm>
#include <optional>

#include "root_background.h"
#include "screen_composer.h"
#include "thread_error.h"

namespace screengrab {
namespace {

// The desktop under the recording's excluded windows, taken once at its start:
// windows cannot be taken off the screen at the frame rate. Under a compositing
// manager the region grabbed with them left out, else the root's background.
class Backdrop {
  public:
    Backdrop(XConnection& connection, const Rect& region, const std::set<Window>& excluded)
        : _display(connection.display()),
          _pixmap(XCreatePixmap(_display, connection.root(), region.width, region.height, 32)),
          _picture(XRenderCreatePicture(_display, _pixmap,
                                        XRenderFindStandardFormat(_display, PictStandardARGB32), 0,
                                        nullptr)) {
        if (compositingManagerRuns(_display)) {
            if (!grabLeftOut(connection, _picture, region, excluded)) release();
            return;
        }
        const RootBackground root(connection, region);
        if (root.picture() == None) {
            release();
            return;
        }
        XRenderComposite(_display, PictOpSrc, root.picture(), None, _picture, 0, 0, 0, 0, 0, 0,
                         region.width, region.height);
    }
    ~Backdrop() { release(); }
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    // None when the desktop could not be taken: frames are composed over what the
    // server knows of it.
    Picture picture() const { return _picture; }

  private:
    void release() {
        if (_picture) XRenderFreePicture(_display, _picture);
        if (_pixmap) XFreePixmap(_display, _pixmap);
        _picture = None;
        _pixmap = None;
    }

    Display* _display;
    Pixmap _pixmap;
    Picture _picture;
};

class RegionFrames : public RecordingFrames {
  public:
    RegionFrames(const Rect& region, std::vector<Window> excluded)
        : _region(region), _listed(std::move(excluded)) {}

    int width() const override { return _region.width; }
    int height() const override { return _region.height; }

    Outcome compose(XConnection& connection, const FrameCanvas& canvas) override {
        Display* display = connection.display();
        if (!_excluded) _excluded = excludedTopLevels(connection, _listed);
        if (!onScreen(display)) return end("The recorded region is no longer on the screen");
        if (!_backdrop && !_excluded->empty()) {
            _backdrop = std::make_unique<Backdrop>(connection, _region, *_excluded);
        }
        const Picture backdrop = _backdrop ? _backdrop->picture() : None;
        if (screengrab::compose(connection, canvas, _region, *_excluded, true, backdrop)) {
            return Outcome::composed;
        }
        connection.forgetFailure();
        return Outcome::unchanged;
    }

    void release(bool serverGone) override {
        // Freeing on a connection whose server is gone would end the process.
        if (serverGone) static_cast<void>(_backdrop.release());
        _backdrop.reset();
    }

  private:
    // The root shrinks when a display is switched off.
    bool onScreen(Display* display) const {
        Window root = None;
        int x = 0;
        int y = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height,
                          &border, &depth)) {
            return false;
        }
        return _region.right() <= static_cast<int>(width) &&
               _region.bottom() <= static_cast<int>(height);
    }

    Rect _region;
    std::vector<Window> _listed;
    std::optional<std::set<Window>> _excluded;
    std::unique_ptr<Backdrop> _backdrop;
};

// The drawing over the recorded window: this process's windows that cover a
// whole display (the overlays; the toolbar covers none).
std::vector<Window> ownOverlays(Display* display, const std::vector<Window>& own) {
    const std::vector<Rect> displays = displayRects(display);
    std::vector<Window> overlays;
    for (const Window topLevel : own) {
        const auto state = windowState(display, topLevel);
        if (!state || !state->viewable) continue;
        const bool coversADisplay =
            std::any_of(displays.begin(), displays.end(), [&](const Rect& r) {
                return r.x == state->outer.x && r.y == state->outer.y &&
                       r.width == state->outer.width && r.height == state->outer.height;
            });
        if (coversADisplay) overlays.push_back(topLevel);
    }
    return overlays;
}

class WindowFrames : public RecordingFrames {
  public:
    WindowFrames(Window window, const Rect& frame, std::vector<Window> overlays,
                 std::set<Window> own)
        : _window(window), _size(frame), _overlays(std::move(overlays)), _own(std::move(own)) {}

    int width() const override { return _size.width & ~1; }
    int height() const override { return _size.height & ~1; }

    Outcome compose(XConnection& connection, const FrameCanvas& canvas) override {
        if (composeWindow(connection, canvas, _window, _overlays, _own)) return Outcome::composed;
        connection.forgetFailure();
        // Hidden (minimised, on another desktop) it keeps its last picture.
        if (!windowState(connection.display(), _window)) {
            connection.forgetFailure();
            return end("The recorded window " + handleText(_window) + " closed");
        }
        return Outcome::unchanged;
    }

  private:
    Window _window;
    Rect _size;
    std::vector<Window> _overlays;
    std::set<Window> _own;  // left out of what shows around the window
};

}  // namespace

std::unique_ptr<RecordingFrames> regionFrames(const Rect& region, std::vector<Window> excluded) {
    return std::make_unique<RegionFrames>(region, std::move(excluded));
}

std::unique_ptr<RecordingFrames> windowFrames(XConnection& connection, Window window) {
    const auto frame = windowFrame(connection, window);
    if (!frame) return nullptr;
    if (frame->width < 2 || frame->height < 2) {
        setError("The window " + handleText(window) + " is too small to record");
        return nullptr;
    }
    Display* display = connection.display();
    const std::vector<Window> own = windowsOfThisProcess(display);
    return std::make_unique<WindowFrames>(window, *frame, ownOverlays(display, own),
                                          excludedTopLevels(connection, own));
}

}  // namespace screengrab
