#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/channels/encodable_value.h"
#include "engine/channels/messenger_pair.h"
#include "engine/qt/qt_task_runner.h"
#include "fake_host.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/hotkey_service.h"
#include "services/window_manager_service.h"
#include "windows/toolbar/toolbar_buttons.h"
#include "windows/toolbar/toolbar_layout.h"
#include "windows/toolbar/toolbar_window.h"

namespace quorvel::testing {

// A toolbar on a fake host with one toolbar window and two overlays; the host
// places the toolbar at `toolbarFrame` and lists the displays of `displays`.
class ToolbarTest : public ::testing::Test {
  protected:
    static constexpr std::int64_t kToolbar = 0x100;
    static constexpr std::int64_t kOverlay1 = 0x200;
    static constexpr std::int64_t kOverlay2 = 0x300;

    ToolbarTest();
    ~ToolbarTest() override;

    // The host's window events for the toolbar and the overlays, delivered.
    void announceWindows(bool withOverlays = true);
    // With the fixture's hotkey service unless the test brings one.
    void makeToolbar(HotkeyService* hotkeyService = nullptr);
    // Lets the calls the toolbar's tasks have under way end, with their follow-ups.
    void finishPendingCalls();
    // Waits until the host has seen `count` calls of `method`.
    void waitForCalls(const std::string& method, std::size_t count);

    ToolbarButtons& buttons() const { return *toolbar->buttons(); }
    // The button entries' tooltip texts; separators as "|", the gap as "gap".
    std::vector<std::string> entryNames() const;
    ToolbarEntry& entry(const std::string& tooltip) const;
    void tap(const std::string& tooltip) const;
    void tapDropdown(const std::string& tooltip) const;
    QImage render() const;
    // The passthrough values the host was asked for, per overlay, in order.
    std::vector<bool> passthroughOf(std::int64_t hwnd) const;

    Rect toolbarFrame = Rect::fromLTWH(100, 100, 32, 32);
    std::vector<Rect> displays{Rect::fromLTWH(0, 0, 1920, 1080),
                               Rect::fromLTWH(1920, 0, 1024, 768)};

    engine::QtTaskRunner runner;
    engine::MessengerPair messengers;
    FakeHost host;
    WindowManagerService service;
    AnnotationState state;
    CoordinateService coordinates;
    // Its keyhook library is missing here: the toolbar goes on without hotkeys.
    HotkeyService hotkeys{state};
    std::vector<int> exitCodes;
    std::unique_ptr<ToolbarWindow> toolbar;
};

}  // namespace quorvel::testing
