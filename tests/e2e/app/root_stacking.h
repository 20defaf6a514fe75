#pragma once

#include <string>
#include <vector>

// The child of the root that holds the window: its frame under a reparenting
// manager, else the window itself; 0 when the window is gone.
unsigned long topLevelWindowOf(struct _XDisplay* display, unsigned long window);

// The stacking of the root's children as the X server has it, read on a
// connection of its own. Kept apart because Xlib's macros clash with Qt and
// GoogleTest.
class RootStacking {
  public:
    explicit RootStacking(const std::string& display);
    ~RootStacking();
    RootStacking(const RootStacking&) = delete;
    RootStacking& operator=(const RootStacking&) = delete;

    unsigned long topLevelOf(unsigned long window) { return topLevelWindowOf(_display, window); }
    // Whether the top level of `upper` stands above that of `lower`.
    bool isAbove(unsigned long upper, unsigned long lower);
    // The root's children that are shown, the lowest first.
    std::vector<unsigned long> shownChildren();
    // Whether a shown child of the root above the window's top level overlaps it.
    bool isCovered(unsigned long window);

  private:
    std::vector<unsigned long> _children();

    struct _XDisplay* _display = nullptr;
};
