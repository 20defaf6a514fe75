// Waiting on the server for a compositing manager's frame: what it draws onto the
// screen damages the root, so the root's damage tells when it has painted an area
// anew.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>

#include "x_connection.h"

namespace screengrab {

class CompositorFrame {
  public:
    // Damage is gathered from here on.
    explicit CompositorFrame(XConnection& connection);
    ~CompositorFrame();
    CompositorFrame(const CompositorFrame&) = delete;
    CompositorFrame& operator=(const CompositorFrame&) = delete;

    // False when the server cannot report damage.
    bool valid() const { return _damage != None; }
    // Waits until what was drawn onto the screen since the start covers `area` (root
    // coordinates); false when a compositor that never paints it let the safety
    // bound pass, which counts from the start.
    bool waitUntilPainted(XserverRegion area);
    // The same for what is drawn from now on: the frame painted last was not the
    // one waited for.
    bool waitUntilRepainted(XserverRegion area);

  private:
    bool covers(XserverRegion area) const;
    bool nextDamage(int timeoutMs);

    Display* _display;
    int _eventBase = 0;
    Damage _damage = None;
    XserverRegion _painted = None;
    std::chrono::steady_clock::time_point _deadline;
};

}  // namespace screengrab
