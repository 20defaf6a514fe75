// Feeds arbitrary method calls to the host's window-manager channel, as a hostile or
// broken application could send them: the first byte picks a method, the rest is
// its arguments, and the whole input also arrives as a raw message. Every call must
// be answered exactly once, and nothing may crash or read out of bounds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/channels/manual_task_runner.h"
#include "engine/channels/messenger_pair.h"
#include "engine/channels/method_channel.h"
#include "engine/channels/standard_codec.h"
#include "engine/host_contract.h"
#include "fake_window_backend.h"
#include "host/window_manager.h"

namespace {

using namespace quorvel;
using engine::EncodableValue;

// Key of the single window the fake backend holds from the start.
constexpr std::int64_t kWindow = 0x4a0001;

namespace method = contract::method;
// The first byte of an input picks a name here by remainder, so every byte value reaches some
// method: of the 40 names, byte 43 picks index 3, kGetWindowPosition; as 256 is 6 times 40 plus
// 16, the first 16 names are each picked by seven byte values and the rest by six.
constexpr std::array kMethods{method::kStartDragging,
                              method::kStartStylusDragging,
                              method::kStopStylusDragging,
                              method::kGetWindowPosition,
                              method::kShowTooltip,
                              method::kHideTooltip,
                              method::kHideSystemCursor,
                              method::kShowSystemCursor,
                              method::kIsSystemCursorVisible,
                              method::kStartResizing,
                              method::kGetDisplays,
                              method::kGetScreenHeight,
                              method::kGetScreenWidth,
                              method::kEnsurePrimaryAboveSecondary,
                              method::kCancelFilePicker,
                              method::kRegisterTitlelessWindow,
                              method::kRegisterPanelWindow,
                              method::kRegisterOverlayWindow,
                              method::kMarkWindowAsReplacement,
                              method::kSetWindowSize,
                              method::kSetWindowPosition,
                              method::kSetWindowBounds,
                              method::kFinalizeWindowPosition,
                              method::kSetWindowTopmost,
                              method::kSetWindowTransparent,
                              method::kSetWindowMousePassthrough,
                              method::kSetWindowMaximized,
                              method::kShowWindow,
                              method::kCenterWindow,
                              method::kGetWindowsVersion,
                              method::kSetMouseCapture,
                              method::kStartCursorWatch,
                              method::kStopCursorWatch,
                              method::kSetWindowEffect,
                              method::kSetAutoWindowEffect,
                              method::kGetWindowSize,
                              method::kHideWindow,
                              method::kActivateWindow,
                              method::kCloseWindow,
                              method::kSetWindowFocusable};

// Aborting rather than throwing makes a broken rule end the run as a crash on the input that
// caused it.
void require(bool condition) {
    if (!condition) std::abort();
}

// The host with a backend that has two displays and one live window, and the
// application's end of its method channel.
struct Host {
    // call and deliverRaw each run every queued task with runAll before returning, so what a call
    // set going has finished when its answers are counted.
    engine::ManualTaskRunner runner;
    engine::MessengerPair pair{runner};
    host::FakeWindowBackend backend;
    host::WindowManager windowManager;
    // The application's end of the window-manager channel; the host end is the one initialize
    // hands to the window manager.
    engine::MethodChannel channel{pair.application(), contract::channel::kWindowManager};

    Host() {
        // Seeded before initialize, so whatever the window manager reads from the backend while it
        // initializes already includes the window and both monitors.
        backend.windows[kWindow] = {10, 20, 300, 200};
        backend.monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                            {{1920, 0, 1024, 768}, {1920, 0, 1024, 768}}};
        windowManager.initialize(pair.host(), backend);
    }

    void call(const char* name, const EncodableValue& arguments) {
        // Success, error and the third outcome all count alike; zero answers means the call was
        // never answered and two means it was answered twice, and either aborts.
        int answers = 0;
        channel.invokeMethod(
            name, arguments,
            std::make_unique<engine::MethodResultFunctions>(
                [&answers](const EncodableValue&) { ++answers; },
                [&answers](const engine::MethodError&) { ++answers; }, [&answers] { ++answers; }));
        runner.runAll();
        require(answers == 1);
    }

    // The whole input, first byte included, goes in as a raw message that may not decode as a
    // method call at all; its reply is ignored, and only a crash or an out-of-bounds read counts.
    void deliverRaw(const engine::ByteBuffer& message) {
        pair.application().send(contract::channel::kWindowManager, message,
                                [](const engine::ByteBuffer&) {});
        runner.runAll();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so one host lives across all inputs and whatever state one input leaves in the
    // window manager and backend carries into the next.
    static Host host;
    // An empty input has no byte to pick a method with, so it does nothing.
    if (size == 0) return 0;
    const engine::ByteBuffer rest(data + 1, data + size);
    EncodableValue arguments;
    try {
        // Arguments that do not decode end the input before the call and the raw delivery, so
        // every invoked method gets a well-formed value of arbitrary shape.
        arguments = engine::StandardCodec::decode(rest);
    } catch (const engine::CodecError&) {
        return 0;
    }
    host.call(kMethods[data[0] % kMethods.size()], arguments);
    host.deliverRaw(engine::ByteBuffer(data, data + size));
    return 0;
}
