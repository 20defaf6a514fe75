#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <set>

#include "host/window_backend.h"

class QWindow;

namespace quorvel::host {

// Keeps every new window of the engine unmapped until it is ready: until the
// application shows it through the window manager, or the ready timer fires for a
// window it never shows. The engine shows its windows as soon as it makes them, so
// without this the user would see each one before its final place and size.
class QtWindowReadiness {
  public:
    // Only a window the application never shows waits this long.
    static constexpr std::chrono::milliseconds kReadyDelay{2000};

    // `onShown` runs each time a window has been shown on becoming ready.
    // `showsItself` tells the windows the application always shows when they are
    // placed (the toolbar, after its first sizing and centring): the ready timer
    // leaves them alone, since on a busy machine it could fire before their place.
    QtWindowReadiness(std::function<void(QWindow*)> onShown,
                      std::function<bool(WindowHandle)> showsItself)
        : _onShown(std::move(onShown)), _showsItself(std::move(showsItself)) {}

    // Once its native window exists, before the engine shows it. Only windows made
    // for a QWidget can be held; others are ready at once.
    void hold(QWindow* window);
    // Marks the window ready and shows it; false when it was ready already.
    bool showWhenReady(QWindow* window);
    // The window is gone.
    void forget(WindowHandle window);

  private:
    std::function<void(QWindow*)> _onShown;
    std::function<bool(WindowHandle)> _showsItself;
    std::set<WindowHandle> _held;
    // Ends the pending ready timers with this object.
    QObject _timers;
};

}  // namespace quorvel::host
