/*
 * Connects a fake host to the window manager service through a messenger pair and answers the
 * host's window queries from the fixture's own `toolbarFrame` and `displays`, so that toolbar
 * sizing shows up as recorded host calls. The handlers read those fields at the moment of each
 * call, so a test may change them before or between calls. The helpers announce the windows, build
 * and show the toolbar, wait for host calls, and find, tap or render entries by their tooltip.
 * Teardown drops the toolbar, ends any wait for its window and drains the calls still under way,
 * so nothing resumes in a later test.
 */
#include "toolbar_fixture.h"

#include <QApplication>
#include <stdexcept>

namespace quorvel::testing {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// Accepts either a 32-bit or a 64-bit encoding. map.at throws std::out_of_range on a missing key,
// and std::get throws std::bad_variant_access when the arguments are not a map or the value is
// another type.
std::int64_t integerArgument(const engine::MethodCall& call, const char* key) {
    const auto& map = std::get<EncodableMap>(call.arguments);
    const EncodableValue& value = map.at(EncodableValue(key));
    if (const auto* small = std::get_if<std::int32_t>(&value)) return *small;
    return std::get<std::int64_t>(value);
}

EncodableValue pair(const char* first, double a, const char* second, double b) {
    // The doubles are truncated toward zero to int32, so a 48.5 wide frame is reported as 48.
    return EncodableMap{{first, static_cast<std::int32_t>(a)},
                        {second, static_cast<std::int32_t>(b)}};
}

}  // namespace

// The members are built in their declaration order in the header (runner, messengers, host,
// service), which lets host and service take the two ends of the pair that already exists.
ToolbarTest::ToolbarTest()
    : messengers(runner), host(messengers.host()), service(messengers.application()) {
    // Where each window is: the toolbar at its frame, each overlay over its display.
    const auto frameOf = [this](std::int64_t hwnd) {
        if (hwnd == kToolbar) return toolbarFrame;
        // Every handle other than the toolbar and kOverlay1 falls to display index 1, kOverlay2
        // included; at() throws when a test has left fewer displays than that index needs.
        return displays.at(hwnd == kOverlay1 ? 0 : 1);
    };
    host.answer("getWindowPosition",
                [frameOf](const engine::MethodCall& call, engine::MethodResult& result) {
                    // frameOf captures this, so the reply is the frame as it is now, including one
                    // moved by setWindowBounds.
                    const Rect frame = frameOf(integerArgument(call, "hwnd"));
                    result.success(pair("x", frame.left, "y", frame.top));
                });
    host.answer("getWindowSize",
                [frameOf](const engine::MethodCall& call, engine::MethodResult& result) {
                    const Rect frame = frameOf(integerArgument(call, "hwnd"));
                    result.success(pair("width", frame.width(), "height", frame.height()));
                });
    host.answer(
        "setWindowBounds", [this](const engine::MethodCall& call, engine::MethodResult& result) {
            // Storing the requested bounds makes later position and size queries report the window
            // the toolbar asked for.
            toolbarFrame = Rect::fromLTWH(static_cast<double>(integerArgument(call, "x")),
                                          static_cast<double>(integerArgument(call, "y")),
                                          static_cast<double>(integerArgument(call, "width")),
                                          static_cast<double>(integerArgument(call, "height")));
            result.success();
        });
    host.answer("getDisplays", [this](const engine::MethodCall&, engine::MethodResult& result) {
        EncodableList list;
        for (std::size_t i = 0; i < displays.size(); ++i) {
            // Display ids start at 1, each display gets the fixed 96.0, and only the first is
            // flagged (i == 0).
            list.push_back(displayMap(static_cast<std::int64_t>(i + 1), displays[i], 96.0, i == 0));
        }
        result.success(list);
    });
    // Fixed replies; a test calls reply again to override them, as the sizing tests do for the
    // screen height and cursor visibility.
    host.reply("getScreenHeight", 1080.0);
    host.reply("isSystemCursorVisible", true);
}

ToolbarTest::~ToolbarTest() {
    // The toolbar goes first, while the service and host it calls are still alive.
    toolbar.reset();
    // A wait for the toolbar window must not outlive the service: its time limit would
    // fire in a later test. The window's arrival ends every such wait.
    if (!service.getToolbarWindow()) {
        // A created event reaches the service only after monitoring has registered the host's
        // window event listener.
        if (!service.isMonitoring()) service.startMonitoring();
        processEventsUntil([this] { return host.hasWindowEventListener(); });
        host.sendWindowEvent(windowEvent("created", kToolbar, "Quorvel Toolbar"));
        processEventsUntil([this] { return service.getToolbarWindow().has_value(); });
    }
    finishPendingCalls();
}

// A reply resumes its waiter through a posted event, and the waiter may call the
// host again; once no round makes a new call, every task the toolbar left behind
// has ended, so none resumes in a later test on services that are gone.
void ToolbarTest::finishPendingCalls() {
    // The loop ends only after a full round of posted events and processing in which the host
    // recorded no new call.
    std::size_t calls = 0;
    do {
        calls = host.calls().size();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    } while (host.calls().size() != calls);
}

void ToolbarTest::announceWindows(bool withOverlays) {
    service.startMonitoring();
    // ASSERT_TRUE returns from this void helper on failure, so the later events are not sent; the
    // overlay events are not asserted.
    ASSERT_TRUE(processEventsUntil([this] { return host.hasWindowEventListener(); }));
    ASSERT_TRUE(host.sendWindowEvent(windowEvent("created", kToolbar, "Quorvel Toolbar")));
    if (withOverlays) {
        host.sendWindowEvent(windowEvent("created", kOverlay1, "Secondary Window (Display 1)"));
        host.sendWindowEvent(windowEvent("created", kOverlay2, "Secondary Window (Display 2)"));
    }
    const std::size_t overlays = withOverlays ? 2 : 0;
    // Waits for the exact overlay count, so with no overlays it also fails if any drawing window
    // was registered.
    ASSERT_TRUE(processEventsUntil([this, overlays] {
        return service.getToolbarWindow() && service.getDrawingWindows().size() == overlays;
    }));
}

void ToolbarTest::makeToolbar(HotkeyService* hotkeyService) {
    // Each exit code the toolbar reports is appended to exitCodes for tests to check.
    toolbar = std::make_unique<ToolbarWindow>(
        service, [this](int code) { exitCodes.push_back(code); }, state, coordinates,
        hotkeyService ? *hotkeyService : hotkeys);
    toolbar->show();
    // A nonzero content width means the toolbar has laid out its entries at least once.
    ASSERT_TRUE(processEventsUntil([this] { return toolbar->content()->width() > 0; }));
}

void ToolbarTest::waitForCalls(const std::string& method, std::size_t count) {
    // The failure message reports how many calls did arrive before the time limit.
    ASSERT_TRUE(processEventsUntil([&] { return host.callsOf(method).size() >= count; }))
        << method << " was called " << host.callsOf(method).size() << " times";
}

std::vector<std::string> ToolbarTest::entryNames() const {
    std::vector<std::string> names;
    for (QWidget* widget : buttons().entries()) {
        if (auto* button = dynamic_cast<ToolbarEntry*>(widget)) {
            names.push_back(button->tooltipText().toStdString());
        } else if (dynamic_cast<DividerGap*>(widget)) {
            names.push_back("|");
        } else {
            // Any entry that is neither a ToolbarEntry nor a DividerGap is named "gap".
            names.push_back("gap");
        }
    }
    return names;
}

// Returns the first entry whose tooltip matches and throws std::out_of_range when there is none.
ToolbarEntry& ToolbarTest::entry(const std::string& tooltip) const {
    for (QWidget* widget : buttons().entries()) {
        auto* button = dynamic_cast<ToolbarEntry*>(widget);
        if (button && button->tooltipText().toStdString() == tooltip) return *button;
    }
    throw std::out_of_range("no toolbar entry " + tooltip);
}

void ToolbarTest::tap(const std::string& tooltip) const {
    auto& button = entry(tooltip);
    if (auto* tool = dynamic_cast<ToolButton*>(&button)) {
        tool->mainPart()->click();
    } else {
        // Any entry that is not a ToolButton must be an ActionButton; otherwise the reference cast
        // throws std::bad_cast.
        dynamic_cast<ActionButton&>(button).button()->click();
    }
}

void ToolbarTest::tapDropdown(const std::string& tooltip) const {
    dynamic_cast<ToolButton&>(entry(tooltip)).dropdownPart()->click();
}

QImage ToolbarTest::render() const {
    // Resizing to the content first makes the grabbed image exactly the content's size, so pixel
    // points map straight onto entries.
    toolbar->resize(toolbar->content()->size());
    return toolbar->grab().toImage();
}

std::vector<bool> ToolbarTest::passthroughOf(std::int64_t hwnd) const {
    std::vector<bool> values;
    for (const auto& call : host.callsOf("setWindowMousePassthrough")) {
        // Calls for other windows are skipped; a missing or non-bool "passthrough" throws.
        if (integerArgument(call, "hwnd") != hwnd) continue;
        const auto& map = std::get<EncodableMap>(call.arguments);
        values.push_back(std::get<bool>(map.at(EncodableValue("passthrough"))));
    }
    return values;
}

}  // namespace quorvel::testing
