// The C exports on X11. Each call opens its own X connection, so calls on several
// threads never share one; results and error texts belong to the calling thread.
#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg_recording.h"
#include "recording_frames.h"
#include "redirect_keeper.h"
#include "screen_composer.h"
#include "screengrab.h"
#include "thread_error.h"
#include "window_list.h"
#include "x_connection.h"

namespace {

using namespace screengrab;

std::atomic<int> g_users{0};

struct ThreadResults {
    std::vector<WindowInfo> windows;
    WindowList list{};
    WindowInfo info{};
};

thread_local ThreadResults tl_results;

// Captures rely on the redirection that capture_init begins.
bool initialised() {
    if (g_users.load() > 0) return true;
    setError("The capture library is not initialised: call capture_init first");
    return false;
}

// The connection of one call; false (with the error text set) when there is none.
bool connected(const XConnection& connection) {
    if (connection) return true;
    setError(connection.openError());
    return false;
}

std::optional<WindowInfo> windowRecord(XConnection& connection, int64_t hwnd) {
    const auto info = describeWindow(connection, static_cast<Window>(hwnd));
    if (!info) setError("There is no window " + handleText(static_cast<Window>(hwnd)));
    return info;
}

// H.264 in 4:2:0 needs an even size: the region loses its odd last column and row.
// Refused when it is then empty or not on the screen, which ffmpeg would only
// report as an invalid argument.
bool recordable(XConnection& connection, Rect& region) {
    region.width &= ~1;
    region.height &= ~1;
    if (region.empty()) {
        setError("The region to record is empty");
        return false;
    }
    const int screen = DefaultScreen(connection.display());
    const Rect root{0, 0, DisplayWidth(connection.display(), screen),
                    DisplayHeight(connection.display(), screen)};
    // In 64 bits: a position near the end of the 32-bit range plus a size must not
    // wrap around into the screen.
    const auto within = [](int64_t start, int64_t extent, int64_t limit) {
        return start >= 0 && start + extent <= limit;
    };
    if (!within(region.x, region.width, root.width) ||
        !within(region.y, region.height, root.height)) {
        setError("The region " + std::to_string(region.width) + "x" +
                 std::to_string(region.height) + " at " + std::to_string(region.x) + "," +
                 std::to_string(region.y) + " is not within the screen of " +
                 std::to_string(root.width) + "x" + std::to_string(root.height));
        return false;
    }
    return true;
}

// Frames composed like screenshots where the server can; else x11grab of what
// the screen shows (the listed windows included).
bool recordRegion(Rect region, std::vector<Window> excluded, const char* outputPath) {
    std::unique_ptr<RecordingFrames> frames;
    {
        XConnection connection;
        if (!connected(connection) || !recordable(connection, region)) return false;
        if (composingPossible(connection)) frames = regionFrames(region, std::move(excluded));
    }
    // The connection is given back first: the recording's first frame takes it at once.
    return startRecording(std::move(frames), region, outputPath ? outputPath : "");
}

bool recordWindow(Window window, const char* outputPath) {
    std::unique_ptr<RecordingFrames> frames;
    Rect visible;
    {
        XConnection connection;
        if (!connected(connection)) return false;
        if (composingPossible(connection)) {
            frames = windowFrames(connection, window);
            if (!frames) return false;
        } else {
            // x11grab records the window's place on the screen as it is at the start.
            const auto frame = windowFrame(connection, window);
            if (!frame) return false;
            visible = frame->intersected(virtualScreen(connection.display()));
        }
    }
    if (frames) return startRecording(std::move(frames), {}, outputPath ? outputPath : "");
    if (visible.empty()) {
        setError("The window " + handleText(window) + " is not on the screen");
        return false;
    }
    return recordRegion(visible, {}, outputPath);
}

}  // namespace

extern "C" {

int32_t capture_init(void) {
    // The redirection's connection shows that the server is there. Without the
    // Composite extension captures still work; only leaving windows out does not.
    // While the library is in use the server is not needed: a recording whose
    // display went away is still stopped, and its file completed.
    if (!keepWindowsRedirected() && g_users.load() == 0 && !recordingHeld()) {
        XConnection connection;
        if (!connected(connection)) return 1;
    }
    g_users.fetch_add(1);
    return 0;
}

void capture_dispose(void) {
    int users = g_users.load();
    while (users > 0 && !g_users.compare_exchange_weak(users, users - 1)) {
    }
}

const char* capture_get_error(void) {
    return lastError();
}

WindowList* capture_enum_windows(void) {
    if (!initialised()) return nullptr;
    XConnection connection;
    if (!connected(connection)) return nullptr;
    tl_results.windows = listWindows(connection);
    tl_results.list = {tl_results.windows.data(), static_cast<int32_t>(tl_results.windows.size())};
    return &tl_results.list;
}

WindowInfo* capture_get_window_info(int64_t hwnd) {
    if (!initialised()) return nullptr;
    XConnection connection;
    if (!connected(connection)) return nullptr;
    const auto info = windowRecord(connection, hwnd);
    if (!info) return nullptr;
    tl_results.info = *info;
    return &tl_results.info;
}

CaptureFrame* capture_window(int64_t hwnd) {
    if (!initialised()) return nullptr;
    XConnection connection;
    if (!connected(connection)) return nullptr;
    return captureWindow(connection, static_cast<Window>(hwnd));
}

CaptureFrame* capture_frame_ex(const ExcludeList* exclude, int32_t) {
    if (!initialised()) return nullptr;
    std::vector<Window> excluded;
    if (exclude && exclude->count > 0) {
        if (!exclude->hwnds) {
            setError("The exclude list has windows but no handles");
            return nullptr;
        }
        excluded.assign(exclude->hwnds, exclude->hwnds + exclude->count);
    }
    XConnection connection;
    if (!connected(connection)) return nullptr;
    return captureScreen(connection, excluded);
}

int32_t capture_start_recording(int32_t x, int32_t y, int32_t width, int32_t height,
                                const char* output_path, int32_t* exclude_hwnds, int32_t count) {
    if (!initialised()) return 0;
    std::vector<Window> excluded;
    if (exclude_hwnds && count > 0) {
        // X window handles fit in 32 bits.
        for (int32_t i = 0; i < count; ++i) {
            excluded.push_back(static_cast<Window>(static_cast<uint32_t>(exclude_hwnds[i])));
        }
    }
    return recordRegion({x, y, width, height}, std::move(excluded), output_path) ? 1 : 0;
}

int32_t capture_start_recording_window(int64_t hwnd, const char* output_path) {
    if (!initialised()) return 0;
    return recordWindow(static_cast<Window>(hwnd), output_path) ? 1 : 0;
}

int32_t capture_stop_recording(void) {
    return stopRecording() ? 1 : 0;
}

int32_t capture_recording_state(void) {
    return recordingState();
}

}  // extern "C"
