/*
 * Answers display questions from QGuiApplication's screen list. A screen's id comes from
 * DisplayIds, by its name and its place among the screens of that name, and its areas are
 * converted with toNativeRect and, where x11MonitorBounds reports the display, moved to those
 * bounds. The index list is a snapshot of QPointers, taken on first use by count or monitorAt and
 * again on refresh, so an index can outlive its screen and then reads as absent.
 */
#include "host/qt/qt_display_list.h"

#include <QGuiApplication>

#include "host/host_log.h"
#include "host/qt/qt_window_lookup.h"
#include "host/qt/x11_monitors.h"

namespace quorvel::host {

namespace {

const LogTag log("[WindowManager]");

// The DPI given for a device pixel ratio of 1.
constexpr double kBaseDpi = 96.0;

}  // namespace

std::vector<DisplayRecord> QtDisplayList::displays() {
    std::vector<DisplayRecord> records;
    for (QScreen* screen : QGuiApplication::screens()) {
        // A non-null screen always gets an id from monitorOf, so the first dereference has a
        // value.
        const std::optional<MonitorAreas> areas = areasOf(*monitorOf(screen));
        // The pixel ratio is what the application divides by, so the DPI says it.
        const double dpi = kBaseDpi * screen->devicePixelRatio();
        DisplayRecord record{.id = *monitorOf(screen),
                             .bounds = areas->bounds,
                             .workArea = areas->workArea,
                             .dpiX = dpi,
                             .dpiY = dpi,
                             .isPrimary = screen == QGuiApplication::primaryScreen(),
                             .deviceName = screen->name().toStdString()};
        log.line("Enumerated display: " + record.deviceName + " (" +
                 std::to_string(record.bounds.width) + "x" + std::to_string(record.bounds.height) +
                 ") DPI: " + std::to_string(static_cast<int>(dpi)) + "x" +
                 std::to_string(static_cast<int>(dpi)) + (record.isPrimary ? " [PRIMARY]" : ""));
        records.push_back(std::move(record));
    }
    return records;
}

void QtDisplayList::refresh() {
    // Cleared first so the taken list holds only the screens listed now; a QPointer entry turns
    // null if its screen is destroyed later.
    _monitors.clear();
    for (QScreen* screen : QGuiApplication::screens()) _monitors.emplace_back(screen);
}

std::size_t QtDisplayList::count() {
    _fillIfEmpty();
    return _monitors.size();
}

std::optional<MonitorHandle> QtDisplayList::monitorAt(std::size_t index) {
    _fillIfEmpty();
    // An index past the end, or a screen destroyed since the last refresh, gives no monitor.
    if (index >= _monitors.size() || _monitors[index].isNull()) return std::nullopt;
    return monitorOf(_monitors[index]);
}

QScreen* QtDisplayList::screenForDisplayIndex(std::size_t index) {
    if (std::optional<MonitorHandle> monitor = monitorAt(index)) return screenOf(*monitor);
    log.line("Monitor index " + std::to_string(index) + " out of bounds (current count: " +
             std::to_string(_monitors.size()) + "), refreshing monitor list...");
    refresh();
    if (std::optional<MonitorHandle> monitor = monitorAt(index)) return screenOf(*monitor);
    log.line("Index " + std::to_string(index) +
             " still out of bounds after refresh, using primary monitor");
    return QGuiApplication::primaryScreen();
}

std::optional<MonitorHandle> QtDisplayList::monitorOf(const QScreen* screen) {
    if (screen == nullptr) return std::nullopt;
    // Every listed name goes to DisplayIds at once, because a screen's id depends on how many
    // screens of the same name come before it.
    std::vector<std::string> names;
    std::optional<std::size_t> index;
    for (const QScreen* listed : QGuiApplication::screens()) {
        if (listed == screen) index = names.size();
        names.push_back(listed->name().toStdString());
    }
    // A screen on its way out is no longer listed.
    if (!index) {
        // Such a screen counts as the last of its name, after every listed screen.
        index = names.size();
        names.push_back(screen->name().toStdString());
    }
    return _ids.idsFor(names)[*index];
}

// Each listed screen's id is worked out again through monitorOf; the answer is null when none has
// this id, as after a display is removed.
QScreen* QtDisplayList::screenOf(MonitorHandle monitor) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (monitorOf(screen) == monitor) return screen;
    }
    return nullptr;
}

std::optional<MonitorAreas> QtDisplayList::areasOf(MonitorHandle monitor) {
    const QScreen* screen = screenOf(monitor);
    if (screen == nullptr) return std::nullopt;
    // Both rectangles start from Qt's geometry for that screen, converted against the same screen.
    MonitorAreas areas{toNativeRect(screen->geometry(), screen),
                       toNativeRect(screen->availableGeometry(), screen)};
    if (const std::optional<ScreenRect> current = x11MonitorBounds(screen->name())) {
        // The work area keeps its insets from the display's edges.
        const ScreenRect& old = areas.bounds;
        ScreenRect& work = areas.workArea;
        // Bounds 0,0 1920x1080 with work area 0,32 1920x1048, moved to 1920,0 2560x1440, give a
        // work area of 1920,32 2560x1408.
        work = {current->left + (work.left - old.left), current->top + (work.top - old.top),
                current->width - (old.width - work.width),
                current->height - (old.height - work.height)};
        areas.bounds = *current;
    }
    return areas;
}

void QtDisplayList::_fillIfEmpty() {
    // The list is taken once and then kept; with no screens at all, every call refreshes again.
    if (!_monitors.empty()) return;
    refresh();
    log.line("Refreshed monitor list: " + std::to_string(_monitors.size()) + " monitor(s)");
}

}  // namespace quorvel::host
