#include "recording_frames.h"

#include <algorithm>
#include <optional>

#include "screen_composer.h"
#include "thread_error.h"

namespace screengrab {
namespace {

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
        if (screengrab::compose(connection, canvas, _region, *_excluded, true)) {
            return Outcome::composed;
        }
        connection.forgetFailure();
        return Outcome::unchanged;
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
