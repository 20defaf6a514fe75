/* System-wide mouse tracking: a hook queues mouse moves, presses and releases in
 * a fixed ring of 99 events that the host polls. Every export is meant to be
 * called from one thread, the one whose message loop (Windows) runs the hook. */
#ifndef CURSORWATCH_H
#define CURSORWATCH_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(CURSORWATCH_BUILDING)
#define CURSORWATCH_API __declspec(dllexport)
#else
#define CURSORWATCH_API __declspec(dllimport)
#endif
#else
#define CURSORWATCH_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the exports. */
#define CURSORWATCH_OK 0
#define CURSORWATCH_ERR_INIT (-1)             /* installing the mouse hook failed */
#define CURSORWATCH_ERR_NOT_INITIALIZED (-2)  /* start or stop before cursorwatch_init */
#define CURSORWATCH_ERR_ALREADY_TRACKING (-3) /* start while tracking */
#define CURSORWATCH_ERR_NOT_TRACKING (-4)     /* stop while not tracking */

/* Event types reported by cursorwatch_get_event. */
#define MOUSE_EVENT_MOVE 0
#define MOUSE_EVENT_DOWN 1
#define MOUSE_EVENT_UP 2

/* The one button of a press or release; moves carry 0 even while a button is held. */
#define MOUSE_BUTTON_LEFT 1
#define MOUSE_BUTTON_RIGHT 2
#define MOUSE_BUTTON_MIDDLE 4

CURSORWATCH_API int32_t cursorwatch_init(void);
CURSORWATCH_API int32_t cursorwatch_start_tracking(void);
CURSORWATCH_API int32_t cursorwatch_stop_tracking(void);
CURSORWATCH_API void cursorwatch_dispose(void);
/* 1 when an event is queued, else 0. */
CURSORWATCH_API int32_t cursorwatch_has_event(void);
/* Takes the oldest event: 1 with the outputs filled, or 0 (outputs untouched) when
 * nothing is queued or an output pointer is null. */
CURSORWATCH_API int32_t cursorwatch_get_event(int32_t* type, double* x, double* y,
                                              int32_t* button_mask);
/* The last error text, "No error" when there is none; never null. Owned by the
 * library and valid until the next call that sets or clears the error. */
CURSORWATCH_API const char* cursorwatch_get_error(void);

#ifdef __cplusplus
}
#endif

#endif /* CURSORWATCH_H */
