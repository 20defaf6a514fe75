#pragma once

#include <map>
#include <string>
#include <vector>

#include "x_rig.h"

// Watches every top-level window of an X server from before the application starts,
// as a user's eyes would: where each window is when it is first mapped and every
// place and size it takes while it is mapped. Kept apart because Xlib's macros clash
// with Qt and GoogleTest.
class MapRecorder {
  public:
    using Geometry = XRig::Geometry;

    explicit MapRecorder(const std::string& display);
    ~MapRecorder();
    MapRecorder(const MapRecorder&) = delete;
    MapRecorder& operator=(const MapRecorder&) = delete;

    bool valid() const { return _display != nullptr; }
    // Reads the events that have arrived; call it while waiting.
    void poll();
    // The geometries the window of that title showed on screen, in order, from its
    // first map on; a geometry repeats only after a different one. Empty when no
    // window of that title was mapped.
    std::vector<Geometry> shownGeometries(const std::string& title) const;

  private:
    struct Window {
        Geometry current;
        bool mapped = false;
        std::string title;
        std::vector<Geometry> shown;
    };

    void _show(Window& window);
    std::string _title(unsigned long window) const;

    struct _XDisplay* _display = nullptr;
    std::map<unsigned long, Window> _windows;
};
