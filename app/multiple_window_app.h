#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/stream.h"
#include "engine/qt/window_facility.h"
#include "services/display_info.h"
#include "services/window_info.h"
#include "utils/change_notifier.h"

namespace quorvel {

struct DisplayChangedEvent;

// One top-level window of the application.
struct KeyedWindow {
    int key = 0;
    std::shared_ptr<engine::WindowController> controller;
    bool isMainWindow = false;
    // The title the window was created with: a destroyed window reports none.
    std::string requestedTitle;

    // The native window's title while it exists.
    std::string title() const {
        return controller->isDestroyed() ? requestedTitle : controller->title();
    }
};

// The application's top-level windows in creation order, the toolbar first.
class WindowManager : public ChangeNotifier {
  public:
    explicit WindowManager(std::vector<KeyedWindow> windows) : _windows(std::move(windows)) {}

    std::vector<KeyedWindow> windows() const { return _windows; }
    std::vector<KeyedWindow> drawingWindows() const;
    std::optional<KeyedWindow> primaryWindow() const;
    // Appends and notifies.
    void add(KeyedWindow window);
    // Removes every entry with the key and notifies.
    void remove(int key);

  private:
    std::vector<KeyedWindow> _windows;
};

// The views and delegates of the application's windows; the entry makes the real
// toolbar and overlays, tests make plain widgets.
class WindowContents {
  public:
    virtual ~WindowContents() = default;
    virtual std::unique_ptr<engine::WindowDelegate> toolbarDelegate() = 0;
    virtual std::unique_ptr<engine::WindowDelegate> drawingWindowDelegate() = 0;
    virtual QWidget* makeToolbar() = 0;
    virtual QWidget* makeDrawingWindow(int displayIndex, std::optional<DisplayInfo> display) = 0;
    // The overlay stays; only the display entry it was built with changes.
    virtual void updateDrawingWindow(QWidget* content, std::optional<DisplayInfo> display) = 0;
};

// What the root needs from the host and the services.
class RootEnvironment {
  public:
    virtual ~RootEnvironment() = default;
    virtual engine::WindowFacility& windows() = 0;
    // An empty list when the host cannot tell.
    virtual QCoro::Task<std::vector<DisplayInfo>> getDisplays() = 0;
    virtual QCoro::Task<> refreshCoordinates() = 0;
    virtual Subscription listenWindowEvents(std::function<void(const WindowInfo&)> onEvent) = 0;
    // Starts display-change monitoring; raises when it cannot start.
    virtual Subscription startDisplayChanges(
        std::function<void(const DisplayChangedEvent&)> onChange) = 0;
    virtual void stopDisplayChanges() = 0;
    virtual void exit(int exitCode) = 0;
};

// The root of the application: it owns every top-level window, creates the toolbar
// and one overlay per display, follows display changes and ends the process when
// the toolbar's window goes. UI thread only.
class MultipleWindowApp : public QObject {
  public:
    static constexpr std::chrono::milliseconds kDisplayChangeDebounce{500};

    // Creates the windows at once.
    MultipleWindowApp(RootEnvironment& environment, WindowContents& contents,
                      std::vector<DisplayInfo> displays);
    ~MultipleWindowApp() override;

    const WindowManager& windowManager() const { return *_windowManager; }
    const std::vector<DisplayInfo>& displays() const { return _displays; }
    bool isUpdatingWindows() const { return _isUpdatingWindows; }

  private:
    void _initializeWindowManager();
    void _startDisplayChangeMonitoring();
    std::shared_ptr<engine::WindowController> _createDrawingWindow(
        const engine::WindowRequest& request);
    void _onDisplayChanged(const DisplayChangedEvent& event);
    QCoro::Task<> _refreshDisplays();
    void _updateWindowsForDisplays(std::vector<DisplayInfo> displays);
    void _addDrawingWindows(const std::vector<DisplayInfo>& displays, int from, int to);
    // From the highest display index down.
    void _removeDrawingWindows(int from, int to);
    void _removeDrawingWindow(const std::string& title, const std::string& removedMessage);
    std::optional<KeyedWindow> _findDrawingWindowByTitle(const std::string& title) const;
    void _onWindowEvent(const WindowInfo& window);
    void _removeDrawingWindowByTitle(const std::string& title);
    void _build();

    struct MountedContent {
        QPointer<QWidget> widget;
        int displayIndex = 0;
    };

    RootEnvironment& _environment;
    WindowContents& _contents;
    std::vector<DisplayInfo> _displays;
    std::shared_ptr<engine::WindowController> _primaryController;
    std::unique_ptr<WindowManager> _windowManager;
    std::map<int, MountedContent> _mounted;
    int _nextKey = 0;
    Subscription _windowEventsSubscription;
    Subscription _displayChangeSubscription;
    QTimer _displayChangeDebounce;
    bool _isUpdatingWindows = false;
    bool _displaysChangedDuringUpdate = false;
};

}  // namespace quorvel
