#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a user's desktop sees of the programs under test, from a client of its
// own: windows being mapped, and keys pressed with XTest. Kept apart because
// Xlib's macros clash with Qt.
class DesktopProbe {
  public:
    using Clock = std::chrono::steady_clock;

    explicit DesktopProbe(const std::string& display);
    ~DesktopProbe();
    DesktopProbe(const DesktopProbe&) = delete;
    DesktopProbe& operator=(const DesktopProbe&) = delete;

    bool valid() const { return _display != nullptr; }
    // Forgets the maps seen so far, so that the next wait sees only newer ones.
    void forgetMaps();
    struct Mapped {
        Clock::time_point when;
        int x = 0, y = 0, width = 0, height = 0;
    };
    // When and where a top-level window titled `title`, at least `minWidth` wide,
    // was first mapped since the last forgetMaps(); none by the deadline.
    std::optional<Mapped> waitForMappedWindow(const std::string& title, int minWidth,
                                              Clock::time_point deadline);
    std::optional<Clock::time_point> waitForMap(const std::string& title, int minWidth,
                                                Clock::time_point deadline);
    // Moves the pointer there and clicks the left button with XTest.
    void click(int x, int y);
    // Presses the left button at the first point, moves through the others and
    // releases at the last one, each event delivered before the next is sent.
    void drag(const std::vector<std::pair<int, int>>& points);
    // Presses and releases Ctrl+Alt+Shift and the key of `character` with XTest.
    void pressHotkey(char character);

  private:
    struct _XDisplay* _display = nullptr;
};
