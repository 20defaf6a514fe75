#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/win32/win32_window_manager.h"
#include "test_engine.h"

namespace quorvel::host::win32::testing {

// The host's window manager initialised on a test engine, with the application
// listening on the window events before any window exists, as it does at start.
class Win32HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(windowManager->initialize(engine.hostMessenger(), GetModuleHandleW(nullptr)));
        app.listenToWindowEvents();
    }

    // Pumps until the window events hold `count` "created" maps.
    bool awaitCreated(std::size_t count) {
        return pumpUntil([&] {
            std::size_t created = 0;
            for (const auto& event : app.windowEvents) {
                if (field(event, "eventType") == engine::EncodableValue("created")) ++created;
            }
            return created >= count;
        });
    }

    // Waits past the show timer of every window made so far.
    static void awaitReady() { pumpFor(300ms); }

    TestEngine engine;
    std::unique_ptr<Win32WindowManager> windowManager =
        std::make_unique<Win32WindowManager>(kEngineClasses);
    TestApplication app{engine.applicationMessenger()};
};

}  // namespace quorvel::host::win32::testing
