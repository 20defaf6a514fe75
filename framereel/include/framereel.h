/* Records one monitor or one window into an H.264 MP4 file. One recording at a
 * time per process; call wgc_init, then start and stop as often as needed, then
 * wgc_dispose. Results are 1 for success and 0 for failure; a failure leaves its
 * reason for wgc_get_error. */
#ifndef FRAMEREEL_H
#define FRAMEREEL_H

#include <stdint.h>

#if defined(FRAMEREEL_BUILDING)
#define FRAMEREEL_API __declspec(dllexport)
#else
#define FRAMEREEL_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

FRAMEREEL_API int32_t wgc_init(void);
/* Stops a running recording first; the file it wrote is complete. */
FRAMEREEL_API void wgc_dispose(void);
/* The last failure's text, "No error" before the first one; never null. The text
 * stays owned by the library and changes with the next failure. */
FRAMEREEL_API const char* wgc_get_error(void);
/* Whether the system offers screen capture sessions; needs no wgc_init. */
FRAMEREEL_API int32_t wgc_is_supported(void);
FRAMEREEL_API int32_t wgc_is_recording(void);
/* Records the whole monitor under the region's centre (or the one nearest to it)
 * at that monitor's size; path is UTF-8. */
FRAMEREEL_API int32_t wgc_start_recording_region(int32_t x, int32_t y, int32_t width,
                                                 int32_t height, const char* path);
/* window is the window handle widened to 64 bits; path is UTF-8. */
FRAMEREEL_API int32_t wgc_start_recording_window(int64_t window, const char* path);
/* Ends the capture and finishes the file. */
FRAMEREEL_API int32_t wgc_stop_recording(void);

#ifdef __cplusplus
}
#endif

#endif /* FRAMEREEL_H */
