// The hotkey service: the five capture hotkeys registered through the keyhook
// binding (a fake library of the tests) and turned into screenshot modes, and the
// keys of the application's own windows.
#include "services/hotkey_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fake_keyhook_library.h"
#include "process_events_until.h"
#include "services/annotation_state.h"

namespace quorvel {
namespace {

// autoRepeat marks the repeats of a held key, which the undo test expects the service to ignore.
QKeyEvent keyPress(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   bool autoRepeat = false) {
    return QKeyEvent(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
}

class HotkeyServiceTest : public ::testing::Test {
  protected:
    // Makes the library start and every capture hotkey register with KEYHOOK_OK; the init-case
    // test calls it again to reset all results before applying one case's failures.
    void SetUp() override {
        fake.setInitResult(0);
        for (const auto& [id, keyCode] : Keyhook::screenshotHotkeyKeycodes) {
            fake.setRegisterResult(id, KEYHOOK_OK);
        }
    }

    // Presses the hotkeys on the library's thread and waits for `count` modes.
    std::vector<ScreenshotMode> press(const std::vector<int32_t>& ids, std::size_t count) {
        // Clearing first means the result holds only modes from this press. The wait allows up to
        // 1000 ms because the fake delivers on its own thread, and the extra processEvents drains
        // anything queued after the count was reached, so a stray mode would show up.
        modes.clear();
        fake.press(ids);
        testing::processEventsUntil([&] { return modes.size() >= count; }, 1000);
        QCoreApplication::processEvents();
        return modes;
    }

    // A stroke filed as one undo step.
    void fileStroke() {
        // Taking the snapshot before the change and committing it afterwards is what makes the
        // store treat the stroke as a single undo step.
        const AnnotationSnapshot before = state.captureSnapshot();
        state.strokeStore.addStroke(
            Stroke{.tool = Tools::draw, .color = Color(0xFFFF0000), .points = {{1, 1}, {5, 5}}});
        state.commitSnapshotChange(before);
    }

    // Members are built in declaration order, so the fake library and the keyhook binding on the
    // same path exist before the service that is given state and keyhook.
    FakeKeyhookLibrary fake{FAKE_KEYHOOK_PATH};
    Keyhook keyhook{{FAKE_KEYHOOK_PATH}};
    AnnotationState state;
    HotkeyService service{state, keyhook};
    std::vector<ScreenshotMode> modes;
    std::function<void(ScreenshotMode)> record = [this](ScreenshotMode mode) {
        modes.push_back(mode);
    };
};

TEST_F(HotkeyServiceTest, RegistersCtrlAltShiftOneToFiveOnceAndMapsEachIdToItsMode) {
    const std::size_t before = fake.registrations().size();
    service.init(record);
    const std::vector<int32_t> all = fake.registrations();
    // Only what this init registered is compared. before skips anything registered earlier, and
    // the expected list holds three entries for each of the ids 1 to 5, fifteen in all.
    const std::vector<int32_t> added(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(added,
              (std::vector<int32_t>{1, 0x31, 7, 2, 0x32, 7, 3, 0x33, 7, 4, 0x34, 7, 5, 0x35, 7}));
    // Id 9 is not one of the capture hotkeys, so the six presses yield exactly five modes, in id
    // order.
    EXPECT_EQ(
        press({1, 2, 3, 4, 5, 9}, 5),
        (std::vector<ScreenshotMode>{
            ScreenshotMode::fullscreen, ScreenshotMode::cropped, ScreenshotMode::videoRecording,
            ScreenshotMode::repeatLastRegion, ScreenshotMode::immediateCapture}));

    // A second init only replaces the callback.
    std::vector<ScreenshotMode> second;
    const int initCalls = fake.initCalls();
    service.init([&second](ScreenshotMode mode) { second.push_back(mode); });
    EXPECT_EQ(fake.initCalls(), initCalls);
    EXPECT_EQ(fake.registrations().size(), before + 15);
    // With a count of 0 the helper returns after draining events. The mode goes to the callback
    // from the second init, so record sees nothing.
    EXPECT_TRUE(press({4}, 0).empty());
    EXPECT_EQ(second, std::vector<ScreenshotMode>{ScreenshotMode::repeatLastRegion});
}

TEST_F(HotkeyServiceTest, InitSaysOnceWhichHotkeysWereNotRegisteredAndWhy) {
    struct Case {
        std::map<int, int32_t> results;
        std::optional<std::string> said;
    };
    // Each case lists register results that override KEYHOOK_OK and the text init should return.
    // In the last case the held key is named first and the other failures after it.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{1, KEYHOOK_ERROR_HELD},
          {2, KEYHOOK_ERROR_HELD},
          {3, KEYHOOK_ERROR_HELD},
          {4, KEYHOOK_ERROR_HELD},
          {5, KEYHOOK_ERROR_HELD}},
         "Ctrl+Alt+Shift+1, 2, 3, 4, 5 are held by another program"},
        {{{2, KEYHOOK_ERROR_HELD}}, "Ctrl+Alt+Shift+2 is held by another program"},
        {{{3, KEYHOOK_ERROR_REFUSED}, {4, KEYHOOK_ERROR_HELD}, {5, KEYHOOK_ERROR_REGISTER_POST}},
         "Ctrl+Alt+Shift+4 is held by another program; Ctrl+Alt+Shift+3, 5 could not be "
         "registered"},
    };
    for (const Case& c : cases) {
        // A fresh service per case makes every case do a first init, which is the only one that
        // reports failures.
        SetUp();
        for (const auto& [id, result] : c.results) fake.setRegisterResult(id, result);
        HotkeyService fresh{state, keyhook};
        EXPECT_EQ(fresh.init(record), c.said);
        // A second init reports nothing even when hotkeys failed, and the presses still arrive
        // because the registered ones work.
        EXPECT_EQ(fresh.init(record), std::nullopt) << "said once";
        EXPECT_EQ(press({1, 2, 3, 4, 5}, 5).size(), 5u) << "the service runs either way";
    }
}

TEST_F(HotkeyServiceTest, ALibraryThatDoesNotStartRaisesAndIsTriedAgain) {
    // A nonzero start result makes init throw StateError and leaves the service uninitialized, so
    // a later init with 0 can still succeed.
    fake.setInitResult(-2);
    EXPECT_THROW(service.init(record), StateError);
    EXPECT_FALSE(service.isInitialized());
    fake.setInitResult(0);
    service.init(record);
    EXPECT_TRUE(service.isInitialized());
}

TEST_F(HotkeyServiceTest, UndoAndRedoKeysActOnceAndAreUsedUp) {
    // Ctrl+Z is consumed even with empty history, so it never falls through to the window.
    EXPECT_TRUE(service.handleLocalKeyEvent(keyPress(Qt::Key_Z, Qt::ControlModifier)))
        << "nothing to undo, still used up";
    fileStroke();
    fileStroke();
    EXPECT_TRUE(service.handleLocalKeyEvent(keyPress(Qt::Key_Z, Qt::ControlModifier)));
    EXPECT_FALSE(service.handleLocalKeyEvent(keyPress(Qt::Key_Z, Qt::ControlModifier, true)))
        << "a held key acts once";
    // Trace: two strokes, then Ctrl+Z leaves one and the repeat is ignored. Ctrl+Alt+Z then undoes
    // the other, leaving zero, and Ctrl+Shift+Z redoes one.
    EXPECT_TRUE(
        service.handleLocalKeyEvent(keyPress(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier)));
    EXPECT_EQ(state.strokeStore.list()->size(), 0u);
    EXPECT_TRUE(
        service.handleLocalKeyEvent(keyPress(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_EQ(state.strokeStore.list()->size(), 1u);

    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
    // Releases, plain Z and other Ctrl combinations are not consumed, so they still reach the
    // window.
    EXPECT_FALSE(service.handleLocalKeyEvent(release));
    EXPECT_FALSE(service.handleLocalKeyEvent(keyPress(Qt::Key_Z)));
    EXPECT_FALSE(service.handleLocalKeyEvent(keyPress(Qt::Key_A, Qt::ControlModifier)));
}

TEST_F(HotkeyServiceTest, EscapeBacksOutOfTheInnermostActiveModeOneStepPerPress) {
    service.init(record);
    // Builds nested active states, from outermost to innermost: draw tool with its options card, a
    // recording, a frozen-desktop capture mode, and a global selection drag. Each Escape should
    // unwind exactly one level.
    CaptureModes& capture = state.captureModes;
    std::vector<CaptureOutcome> outcomes;
    int stopRequests = 0;
    capture.outcomes.add([&](const CaptureOutcome& outcome) { outcomes.push_back(outcome); });
    capture.recordingStopRequests.add([&] { ++stopRequests; });
    state.setTool(Tools::draw);
    state.toolOptionsVisible = true;
    capture.startRecording({QDateTime::currentDateTime(), Rect{0, 0, 100, 100}, "/tmp/a.mp4"});
    capture.enter(capture.begin(CaptureMode::frozenDesktop));
    capture.startGlobalSelection(Point{1, 2});
    const auto escape = [&] { return service.handleLocalKeyEvent(keyPress(Qt::Key_Escape)); };

    ASSERT_TRUE(escape());
    EXPECT_FALSE(state.immediateCaptureMode());
    EXPECT_FALSE(state.globalSelectionActive()) << "the mode's end also ends its drag";
    EXPECT_EQ(outcomes,
              (std::vector<CaptureOutcome>{
                  {CaptureOutcome::Kind::cancelled, CaptureMode::frozenDesktop, {}, {}}}));

    // The second Escape reaches the recording, which only gets a stop request.
    ASSERT_TRUE(escape());
    EXPECT_EQ(stopRequests, 1) << "the running recording is asked to stop";
    // The test ends the recording itself so the next Escape moves on to the options card.
    capture.stopRecording();  // as the recording's stop does

    ASSERT_TRUE(escape());
    EXPECT_FALSE(state.toolOptionsVisible());
    EXPECT_EQ(state.currentTool(), Tools::draw) << "closing the card keeps the tool";

    // The last Escape returns the tool to cursor without producing another outcome or stop
    // request.
    ASSERT_TRUE(escape());
    EXPECT_EQ(state.currentTool(), Tools::cursor);
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(stopRequests, 1);
    EXPECT_TRUE(modes.empty()) << "no hotkey mode is started by Escape";
}

}  // namespace
}  // namespace quorvel
