/* screengrab: screen and window capture, the window list and screen recording.
 * Every pointer the library returns stays the library's; callers copy what they
 * keep. Texts are UTF-8. The calls are safe from several threads at once: a
 * capture on a worker may overlap window-list calls on another thread. */
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#if defined(SCREENGRAB_BUILDING)
#define SCREENGRAB_API __declspec(dllexport)
#else
#define SCREENGRAB_API __declspec(dllimport)
#endif
#else
#define SCREENGRAB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 32-bit BGRA pixels, rows top to bottom, `stride` bytes apart (at least 4 x width). */
typedef struct CaptureFrame {
    uint8_t* data; /* null when the library has no pixels */
    int32_t width;
    int32_t height;
    int32_t stride;
} CaptureFrame;

/* One top-level window; the rectangle is four edges in virtual-desktop physical
 * pixels, right and bottom exclusive. 536 bytes. */
typedef struct WindowInfo {
    int64_t hwnd;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    char title[256];     /* NUL-terminated within the field */
    char className[256]; /* NUL-terminated within the field */
} WindowInfo;

/* The top-level windows, front to back. */
typedef struct WindowList {
    WindowInfo* windows;
    int32_t count;
} WindowList;

/* Windows left out of a capture; allocated by the caller as 16 zero-filled bytes.
 * On X11 each goes with the top-level window that holds it, and with the top-level
 * windows that one names in its _SCREENGRAB_LEFT_OUT_WITH property (WINDOW[],
 * format 32): windows a program shows as parts of it, which the window list
 * leaves out too. */
typedef struct ExcludeList {
    int64_t* hwnds; /* null when count is 0 */
    int32_t count;
} ExcludeList;

#ifdef __cplusplus
static_assert(sizeof(CaptureFrame) == 24, "CaptureFrame layout");
static_assert(sizeof(WindowInfo) == 536, "WindowInfo layout");
static_assert(sizeof(WindowList) == 16, "WindowList layout");
static_assert(sizeof(ExcludeList) == 16, "ExcludeList layout");
#endif

/* 0 when ready. Calls nest: a second init while the library is in use (another
 * caller, a running recording) succeeds. */
SCREENGRAB_API int32_t capture_init(void);
/* Ends the use begun by the matching capture_init; a running recording goes on. */
SCREENGRAB_API void capture_dispose(void);
/* The calling thread's last failure, or null when there is none. */
SCREENGRAB_API const char* capture_get_error(void);
/* The top-level windows front to back, without those another names as its parts
 * (see ExcludeList); null on failure. Valid until the same
 * thread calls it again. */
SCREENGRAB_API WindowList* capture_enum_windows(void);
/* That window's record, or null when there is no such window. Valid until the
 * same thread calls it again. */
SCREENGRAB_API WindowInfo* capture_get_window_info(int64_t hwnd);
/* The pixels of one window; null on failure. Valid until the same thread
 * captures again. */
SCREENGRAB_API CaptureFrame* capture_window(int64_t hwnd);
/* The whole virtual screen without the listed windows; null on failure. `flags`
 * is 0. Valid until the same thread captures again. */
SCREENGRAB_API CaptureFrame* capture_frame_ex(const ExcludeList* exclude, int32_t flags);
/* 1 when a recording of that region into the MP4 file has started, without the
 * listed windows (X window handles fit in 32 bits). */
SCREENGRAB_API int32_t capture_start_recording(int32_t x, int32_t y, int32_t width, int32_t height,
                                               const char* output_path, int32_t* exclude_hwnds,
                                               int32_t count);
/* 1 when a recording of that window into the MP4 file has started; it follows the
 * window wherever it goes. */
SCREENGRAB_API int32_t capture_start_recording_window(int64_t hwnd, const char* output_path);
/* 1 when the running recording has stopped and its file is complete. After the
 * recorder ended by itself it finishes that recording: 1 when what was recorded is
 * kept as a complete file, else 0 and no file is left under the output path. After
 * 1, capture_get_error on the calling thread says why the recording had ended by
 * itself, or is null when it was running until the stop. Needs no X server: a
 * recording whose display went away is finished with what was composed. */
SCREENGRAB_API int32_t capture_stop_recording(void);
/* 1 while a recording runs; 0 when none runs; -1 when the running recording's
 * recorder ended by itself (a full disk, the recorder killed, its region, window or
 * display gone):
 * then capture_get_error on the calling thread says why, and the recording stays
 * until capture_stop_recording finishes it. Cheap enough to poll from the UI thread. */
SCREENGRAB_API int32_t capture_recording_state(void);

#ifdef __cplusplus
}
#endif
