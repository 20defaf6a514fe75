/*
 * Builds and maintains the application's top-level windows: one toolbar window plus one overlay
 * window per display, all held in a WindowManager. Each change to the manager triggers _build,
 * which gives every window its view. The constructor creates the windows, starts display-change
 * monitoring, subscribes to window events and mounts the first views. A display change restarts a
 * single-shot debounce timer. When the timer fires, the display list and coordinates are fetched
 * again, and overlays are added or removed at the end of the list to match the new count. A
 * destroyed toolbar window ends the process; a destroyed overlay is dropped from the manager by
 * its title.
 */
#include "multiple_window_app.h"

#include <QPointer>
#include <algorithm>
#include <exception>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "base/number_text.h"
#include "display_changed_event.h"
#include "engine/host_contract.h"
#include "utils/detached_task.h"

namespace quorvel {

namespace {

const LogTag log("[MultipleWindowApp]");
// Its lines about the displays and their windows carry the module entry's tag.
const LogTag mainLog("[Main]");

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string sizeText(const engine::WindowRequest& request) {
    return "Size(" + formatDouble(request.width) + ", " + formatDouble(request.height) + ")";
}

// With no display entry the overlay asks for a 400 by 300 window. Otherwise it takes the size of
// the display's bounds, truncated to whole pixels, so a width of 1920.5 requests 1920.
engine::WindowRequest requestFor(const std::optional<DisplayInfo>& display,
                                 const std::string& title) {
    if (!display) return {.width = 400, .height = 300, .title = title};
    return {.width = static_cast<int>(display->bounds.width()),
            .height = static_cast<int>(display->bounds.height()),
            .title = title};
}

}  // namespace

// Copies the non-toolbar entries in the manager's order. _build pairs the n-th of them with the
// n-th display entry.
std::vector<KeyedWindow> WindowManager::drawingWindows() const {
    std::vector<KeyedWindow> drawing;
    std::copy_if(_windows.begin(), _windows.end(), std::back_inserter(drawing),
                 [](const KeyedWindow& window) { return !window.isMainWindow; });
    return drawing;
}

// The first entry marked as the main window, or none when no entry is marked.
std::optional<KeyedWindow> WindowManager::primaryWindow() const {
    const auto found = std::find_if(_windows.begin(), _windows.end(),
                                    [](const KeyedWindow& window) { return window.isMainWindow; });
    if (found == _windows.end()) return std::nullopt;
    return *found;
}

void WindowManager::add(KeyedWindow window) {
    _windows.push_back(std::move(window));
    // The app's listener answers each notification with _build, so every add rebuilds the views.
    notifyListeners();
}

void WindowManager::remove(int key) {
    std::erase_if(_windows, [key](const KeyedWindow& window) { return window.key == key; });
    // Notifies even when no entry had the key.
    notifyListeners();
}

MultipleWindowApp::MultipleWindowApp(RootEnvironment& environment, WindowContents& contents,
                                     std::vector<DisplayInfo> displays)
    : _environment(environment), _contents(contents), _displays(std::move(displays)) {
    // Single shot, and start() restarts a running timer, so a burst of changes closer together
    // than the interval leads to a single refresh.
    _displayChangeDebounce.setSingleShot(true);
    _displayChangeDebounce.setInterval(kDisplayChangeDebounce);
    connect(&_displayChangeDebounce, &QTimer::timeout, this,
            [this] { detachTask(_refreshDisplays(), "MultipleWindowApp", "the display refresh"); });

    // The manager must exist before the window-event handler and the manager listener below use
    // it.
    _initializeWindowManager();
    _startDisplayChangeMonitoring();
    _windowEventsSubscription = _environment.listenWindowEvents(
        [this](const WindowInfo& window) { _onWindowEvent(window); });
    _windowManager->addListener([this] { _build(); });
    // The listener only fires on later changes, so the first views are mounted here.
    _build();
}

MultipleWindowApp::~MultipleWindowApp() {
    // Subscriptions are cancelled first so that no host callback reaches the object while it is
    // being torn down.
    _windowEventsSubscription.cancel();
    _displayChangeSubscription.cancel();
    _displayChangeDebounce.stop();
    _environment.stopDisplayChanges();
}

void MultipleWindowApp::_initializeWindowManager() {
    // The toolbar window is created first at 32 by 32, takes the first key and is the only entry
    // marked as main.
    _primaryController = _environment.windows().createWindow(
        {.width = 32, .height = 32, .title = contract::kToolbarTitle}, _contents.toolbarDelegate());
    std::vector<KeyedWindow> windows{
        {_nextKey++, _primaryController, true, contract::kToolbarTitle}};

    // With no display entries there is still one overlay; requestFor then sizes it 400 by 300.
    const int count = _displays.empty() ? 1 : static_cast<int>(_displays.size());
    for (int index = 0; index < count; ++index) {
        const auto display =
            _displays.empty() ? std::nullopt : std::optional<DisplayInfo>(_displays[index]);
        // A single overlay, whether for one display or none, takes the plain overlay title. With
        // two or more overlays, each takes the title for its index.
        const std::string title =
            count == 1 ? contract::kOverlayTitle : contract::overlayTitleForDisplay(index);
        const auto request = requestFor(display, title);
        // Keys come from a counter that only increases, so a key is never reused after its window
        // is removed.
        windows.push_back({_nextKey++, _createDrawingWindow(request), false, title});
        mainLog.line("Created drawing window: " + quoted(title) + " with size " +
                     sizeText(request));
    }

    _windowManager = std::make_unique<WindowManager>(std::move(windows));
    mainLog.line("Window manager initialized with " +
                 std::to_string(_windowManager->windows().size()) + " window(s)");
}

std::shared_ptr<engine::WindowController> MultipleWindowApp::_createDrawingWindow(
    const engine::WindowRequest& request) {
    return _environment.windows().createWindow(request, _contents.drawingWindowDelegate());
}

// If monitoring cannot start, the error is logged and the app keeps running without display-change
// monitoring.
void MultipleWindowApp::_startDisplayChangeMonitoring() {
    try {
        _displayChangeSubscription = _environment.startDisplayChanges(
            [this](const DisplayChangedEvent& event) { _onDisplayChanged(event); });
        mainLog.line("Screenrostering initialized");
    } catch (const std::exception& error) {
        mainLog.line("Failed to initialize screenrostering: " + errorText(error));
    }
}

void MultipleWindowApp::_onDisplayChanged(const DisplayChangedEvent& event) {
    mainLog.line("Display configuration changed: " + std::to_string(event.displays.size()) +
                 " display(s)");
    // The event's own list is only logged; the refresh fetches the displays again once the
    // debounce interval passes without a new change.
    _displayChangeDebounce.start();
}

QCoro::Task<> MultipleWindowApp::_refreshDisplays() {
    if (_isUpdatingWindows) {
        mainLog.line("Display update already in progress, skipping");
        // The running update may have read the displays before this change: one
        // more follows it, or a display plugged back in quickly stays without overlay.
        _displaysChangedDuringUpdate = true;
        co_return;
    }
    // Tracks whether the app is destroyed while the coroutine is suspended; after each await the
    // coroutine stops if it is gone.
    QPointer<MultipleWindowApp> self(this);
    // Set before the first await, so a timer firing during the awaits takes the early branch
    // above.
    _isUpdatingWindows = true;
    try {
        auto displays = co_await _environment.getDisplays();
        if (!self) co_return;
        mainLog.line("Refreshed display list: " + std::to_string(displays.size()) + " display(s)");
        // Coordinates are refreshed after the new list arrives and before any window is changed.
        co_await _environment.refreshCoordinates();
        if (!self) co_return;
        mainLog.line("CoordinateService refreshed");
        _updateWindowsForDisplays(std::move(displays));
    } catch (const std::exception& error) {
        // A failed update must not block the next one, nor escape the event loop.
        if (!self) co_return;
        mainLog.line("Display update failed: " + errorText(error));
    }
    // Reached after success and after a caught error; the early returns taken after destruction
    // skip it.
    _isUpdatingWindows = false;
    // Reads and clears the flag in one step. A change seen during the update schedules one more
    // refresh after the debounce interval.
    if (std::exchange(_displaysChangedDuringUpdate, false)) _displayChangeDebounce.start();
}

// Only the counts are compared. For example, going from 2 to 3 displays adds the overlay for index
// 2, and going from 3 to 1 removes the overlays for indexes 2 and then 1.
void MultipleWindowApp::_updateWindowsForDisplays(std::vector<DisplayInfo> displays) {
    const int oldCount = static_cast<int>(_displays.size());
    const int newCount = static_cast<int>(displays.size());
    mainLog.line("Updating windows: " + std::to_string(oldCount) + " \u2192 " +
                 std::to_string(newCount) + " displays");
    // Stored before any window is added, because each add triggers _build, which pairs overlays
    // with these entries.
    _displays = std::move(displays);

    if (oldCount < newCount) {
        _addDrawingWindows(_displays, oldCount, newCount);
    } else if (newCount < oldCount) {
        _removeDrawingWindows(oldCount - 1, newCount);
    } else {
        // A display that changed its resolution or place keeps its overlay, which
        // takes the new entry and follows it.
        mainLog.line("Display count unchanged, checking for configuration changes...");
        // Neither adding nor removing happened, so nothing notified; rebuild explicitly so the
        // existing overlays receive their new entries.
        _build();
    }
    mainLog.line("Window update complete. Now have " +
                 std::to_string(_windowManager->windows().size()) + " total window(s)");
}

void MultipleWindowApp::_addDrawingWindows(const std::vector<DisplayInfo>& displays, int from,
                                           int to) {
    // Each add notifies the manager's listener, so the views are rebuilt once per new overlay.
    for (int index = from; index < to; ++index) {
        const DisplayInfo& display = displays[index];
        const std::string title = contract::overlayTitleForDisplay(index);
        mainLog.line("Adding window for new display: " + display.toString());
        auto controller = _createDrawingWindow(requestFor(display, title));
        _windowManager->add({_nextKey++, std::move(controller), false, title});
        mainLog.line("Added drawing window: " + quoted(title) + " at " + rectText(display.bounds));
    }
}

void MultipleWindowApp::_removeDrawingWindows(int from, int to) {
    // Runs from the higher index down to the lower one, both included. A title that matches no
    // window is skipped without a message.
    for (int index = from; index >= to; --index) {
        mainLog.line("Removing window for removed display");
        _removeDrawingWindow(contract::overlayTitleForDisplay(index),
                             "Removed window from manager: ");
    }
}

void MultipleWindowApp::_removeDrawingWindow(const std::string& title,
                                             const std::string& removedMessage) {
    const auto window = _findDrawingWindowByTitle(title);
    if (!window) return;
    // Removed from the manager first, so the rebuild that follows no longer mounts a view on it;
    // then the controller is destroyed.
    _windowManager->remove(window->key);
    mainLog.line(removedMessage + quoted(title));
    // The host also reports windows that are gone already; those are not destroyed again.
    if (!window->controller->isDestroyed()) window->controller->destroy();
    // Logged whether or not the controller was destroyed here.
    mainLog.line("Destroyed window controller: " + quoted(title));
}

std::optional<KeyedWindow> MultipleWindowApp::_findDrawingWindowByTitle(
    const std::string& title) const {
    // Returns the first match in manager order. title() falls back to the requested title, so an
    // overlay the host already destroyed still matches.
    for (const auto& window : _windowManager->drawingWindows()) {
        if (window.title() == title) return window;
    }
    return std::nullopt;
}

void MultipleWindowApp::_onWindowEvent(const WindowInfo& window) {
    // Only destruction events are acted on.
    if (window.eventType != "destroyed") return;
    if (window.title == contract::kToolbarTitle) {
        log.line("Primary window destroyed, exiting app");
        // Leaves with exit code 0; the toolbar's window is what keeps the application alive.
        _environment.exit(0);
    } else if (window.title.starts_with(contract::kOverlayTitle)) {
        log.line("Drawing window destroyed, keeping app running: " + window.toString());
        _removeDrawingWindowByTitle(window.title);
    } else {
        log.line("Dynamic window destroyed, keeping app running: " + window.toString());
    }
}

void MultipleWindowApp::_removeDrawingWindowByTitle(const std::string& title) {
    _removeDrawingWindow(title, "Removed drawing window from manager: ");
}

// Gives every window its view: the toolbar once, and each overlay the view of its
// position among the overlays, rebuilt when that position changed.
void MultipleWindowApp::_build() {
    // A fresh map replaces _mounted at the end, so the entries of windows no longer in the manager
    // drop out.
    std::map<int, MountedContent> mounted;
    if (const auto primary = _windowManager->primaryWindow()) {
        const auto existing = _mounted.find(primary->key);
        // The toolbar view is made only once; a display index of -1 marks the toolbar's entry.
        if (existing != _mounted.end()) {
            mounted[primary->key] = existing->second;
        } else {
            QWidget* toolbar = _contents.makeToolbar();
            _primaryController->setContent(toolbar);
            mounted[primary->key] = {toolbar, -1};
        }
    }
    const auto drawingWindows = _windowManager->drawingWindows();
    for (int index = 0; index < static_cast<int>(drawingWindows.size()); ++index) {
        const KeyedWindow& window = drawingWindows[index];
        // Overlays beyond the number of display entries are built with no entry.
        const auto display = index < static_cast<int>(_displays.size())
                                 ? std::optional<DisplayInfo>(_displays[index])
                                 : std::nullopt;
        const auto existing = _mounted.find(window.key);
        // An overlay's view is reused only if its widget still exists and its position is
        // unchanged. For example, after the first overlay is removed, the second moves from index
        // 1 to 0 and gets a new view.
        if (existing != _mounted.end() && existing->second.widget &&
            existing->second.displayIndex == index) {
            _contents.updateDrawingWindow(existing->second.widget, display);
            mounted[window.key] = existing->second;
        } else if (!window.controller->isDestroyed()) {
            QWidget* content = _contents.makeDrawingWindow(index, display);
            window.controller->setContent(content);
            mounted[window.key] = {content, index};
        }
    }
    _mounted = std::move(mounted);
}

}  // namespace quorvel
