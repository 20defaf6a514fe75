/* screenroster: the list of connected displays, reported again on every change.
 * One worker thread of the library watches the displays and calls the host back
 * on that thread, holding the library's lock, with the whole list. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(SCREENROSTER_BUILDING)
#define SCREENROSTER_API __declspec(dllexport)
#else
#define SCREENROSTER_API __declspec(dllimport)
#endif
#else
#define SCREENROSTER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One display, 32 bytes without padding. */
typedef struct display_info_t {
    int32_t id;          /* position in the last enumeration, from 0 */
    int32_t x;           /* left edge of the whole display area, virtual-screen physical pixels */
    int32_t y;           /* top edge */
    int32_t width;       /* right edge minus left edge */
    int32_t height;      /* bottom edge minus top edge */
    int32_t is_primary;  /* 1 for the primary display, else 0 */
    double scale_factor; /* 1.0, 1.25, 1.5 ... */
} display_info_t;

/* The records are the library's own array, valid only while the callback runs. */
typedef void (*display_callback_t)(const display_info_t* records, int32_t count);

#define SCREENROSTER_MAX_DISPLAYS 16

/* Status codes of screenroster_init and screenroster_get_displays. */
#define SCREENROSTER_OK 0
#define SCREENROSTER_ERROR_THREAD -1 /* the worker thread could not be created */
#define SCREENROSTER_ERROR_WINDOW -2 /* the worker was not ready within about 10 s */
/* screenroster_get_displays: no count pointer, a negative requested count, or no
 * output array for a positive one. Nothing is copied or written. */
#define SCREENROSTER_ERROR_ARGUMENT -3

SCREENROSTER_API int32_t screenroster_init(void);
SCREENROSTER_API void screenroster_set_callback(display_callback_t callback);
SCREENROSTER_API int32_t screenroster_get_displays(display_info_t* out, int32_t* inout_count);
SCREENROSTER_API int32_t screenroster_get_display_count(void);
SCREENROSTER_API void screenroster_refresh(void);
SCREENROSTER_API void screenroster_shutdown(void);

#ifdef __cplusplus
}
#define SCREENROSTER_STATIC_ASSERT static_assert
#else
#define SCREENROSTER_STATIC_ASSERT _Static_assert
#endif

/* The record layout is part of the interface: bindings read it byte by byte. */
SCREENROSTER_STATIC_ASSERT(sizeof(display_info_t) == 32, "display_info_t is 32 bytes");
SCREENROSTER_STATIC_ASSERT(offsetof(display_info_t, id) == 0, "id at byte 0");
SCREENROSTER_STATIC_ASSERT(offsetof(display_info_t, x) == 4, "x at byte 4");
SCREENROSTER_STATIC_ASSERT(offsetof(display_info_t, y) == 8, "y at byte 8");
SCREENROSTER_STATIC_ASSERT(offsetof(display_info_t, width) == 12, "width at byte 12");
SCREENROSTER_STATIC_ASSERT(offsetof(display_info_t, height) == 16, "height at byte 16");
SCREENROSTER_STATIC_ASSERT(offsetof(display_info_t, is_primary) == 20, "is_primary at byte 20");
SCREENROSTER_STATIC_ASSERT(offsetof(display_info_t, scale_factor) == 24, "scale_factor at byte 24");
