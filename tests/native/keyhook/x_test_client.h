// An X client of the test's own for the keyhook tests: it types through XTest
// and grabs keys as another program would.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "eventually.h"

namespace keyhook_test {

using namespace std::chrono_literals;

inline const std::vector<KeySym> ctrlAltShiftKeys{XK_Control_L, XK_Alt_L, XK_Shift_L};

// Errors of the test's own connections, counted by countForeignError once a
// test installs it as the X error handler.
inline std::atomic<int> foreignErrors{0};
inline int countForeignError(Display*, XErrorEvent*) {
    ++foreignErrors;
    return 0;
}

using quorvel::testing::eventually;

class OtherClient {
  public:
    OtherClient() : _display(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (_display) XCloseDisplay(_display);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    KeyCode code(KeySym symbol) const { return XKeysymToKeycode(_display, symbol); }

    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(_display, code(symbol), down, CurrentTime);
        XSync(_display, False);
    }

    // Presses the modifiers and the key, holds them, then releases everything.
    // The server repeats a key held longer than its auto-repeat delay (660 ms by default).
    void chord(const std::vector<KeySym>& modifiers, KeySym symbol,
               std::chrono::milliseconds hold = 0ms) {
        for (const KeySym modifier : modifiers) key(modifier, true);
        key(symbol, true);
        std::this_thread::sleep_for(hold);
        key(symbol, false);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) key(*it, false);
        // A release and a press at the same server time are the server's own
        // auto-repeat: the next chord comes once the server's clock has moved on.
        const Time released = serverTime();
        while (serverTime() == released) {
        }
    }

    // The server's time now, from the notice of an empty change to a root property.
    Time serverTime() {
        const Window root = DefaultRootWindow(_display);
        XSelectInput(_display, root, PropertyChangeMask);
        const Atom clock = XInternAtom(_display, "QUORVEL_TEST_CLOCK", False);
        XChangeProperty(_display, root, clock, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
        XEvent event;
        do {
            XWindowEvent(_display, root, PropertyChangeMask, &event);
        } while (event.xproperty.atom != clock);
        return event.xproperty.time;
    }

    // Presses the chord until the condition holds: a registration takes effect
    // only once the worker has taken its request, which no export reports.
    bool chordUntil(const std::vector<KeySym>& modifiers, KeySym symbol,
                    const std::function<bool()>& condition) {
        return quorvel::testing::repeatUntil([&] { chord(modifiers, symbol); }, condition);
    }

    // Whether this client could grab the combination now (a grab it gets is kept).
    bool grab(KeySym symbol, unsigned int state) {
        const int errorsBefore = foreignErrors.load();
        XGrabKey(_display, code(symbol), state, DefaultRootWindow(_display), False, GrabModeAsync,
                 GrabModeAsync);
        XSync(_display, False);
        return foreignErrors.load() == errorsBefore;
    }

    int pendingKeyPresses() {
        int presses = 0;
        while (XPending(_display) > 0) {
            XEvent event;
            XNextEvent(_display, &event);
            if (event.type == KeyPress) ++presses;
        }
        return presses;
    }

  private:
    Display* _display;
};

}  // namespace keyhook_test
