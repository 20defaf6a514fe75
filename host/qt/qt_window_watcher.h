#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <map>
#include <set>

#include "host/window_events.h"

class QTabletEvent;
class QWidget;

namespace quorvel::host {

class QtDisplayList;
class QtWindowReadiness;
class QtWindowSetup;
class WindowManager;

// Watches every top-level window of the application as the engine creates,
// shows, moves and destroys it (an application-wide event filter): sets each up
// by title and holds it unmapped until it is ready, reports "created", "moved" and
// "destroyed" on the window events, and turns pen input on the overlays into
// stylus events.
class QtWindowWatcher : public QObject {
  public:
    // What the backend does as the program's dialogs come and go, and when the
    // user presses in a dialog or an overlay.
    struct Reactions {
        // A native window of the engine's, before it is first shown.
        std::function<void(QWindow*)> created;
        std::function<void(QWindow*)> dialogShown;
        std::function<void(QWindow*)> dialogHidden;
        std::function<void(QWindow*)> pressed;
    };

    QtWindowWatcher(WindowManager& windowManager, QtWindowSetup& setup,
                    QtWindowReadiness& readiness, Reactions reactions);
    ~QtWindowWatcher() override;
    QtWindowWatcher(const QtWindowWatcher&) = delete;
    QtWindowWatcher& operator=(const QtWindowWatcher&) = delete;

    // The window the user last pressed a button in, while it exists, and where on
    // the screen.
    QWindow* lastPressedWindow() const { return _lastPressed; }
    QPoint lastPressPosition() const { return _lastPressPosition; }

    // What the window events say about a window.
    static WindowSnapshot snapshotOf(const QWindow* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _onTitled(QWidget* widget);
    void _onCreated(QWindow* window);
    void _onShown(QWindow* window);
    void _onDestroyed(QWindow* window);
    void _onMoved(QWindow* window);
    bool _onDialogEvent(QWindow* dialog, const QEvent* event);
    bool _onTablet(QWindow* window, QTabletEvent* event);
    void _onPenOutOfRange(const QTabletEvent* event);
    void _sendStylus(StylusSample sample);
    bool _continueStylusDrag(QTabletEvent* event);
    bool _listening() const;

    WindowManager& _windowManager;
    QtWindowSetup& _setup;
    QtWindowReadiness& _readiness;
    Reactions _reactions;
    // The engine windows seen so far; a handle leaves when its window goes.
    std::set<WindowHandle> _seen;
    QPointer<QWindow> _lastPressed;
    QPoint _lastPressPosition;
    // The last overlay sample of each pen in range, by the pen's id: where its "leave"
    // goes when it leaves the range (Qt tells the application, not the window).
    std::map<std::int64_t, StylusSample> _pensInRange;
};

}  // namespace quorvel::host
