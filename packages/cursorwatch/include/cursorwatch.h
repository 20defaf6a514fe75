/* System-wide mouse tracking: a hook queues mouse moves, presses and releases in
 * a fixed ring of 99 events that the host polls. Every export is meant to be
 * called from one thread, the one whose message loop (Windows) runs the hook.
 * The host may ask to be told when an event arrives instead of polling all the time. */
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

/* Called with the registered context each time an event lands in an empty ring,
 * on the thread that queues it: the library's reader thread on X11, the tracking
 * thread's message retrieval on Windows. It must return quickly and must not call
 * the library; a host that polls until the ring is empty misses no event. */
typedef void (*cursorwatch_event_callback)(void* context);
/* Registers the callback (null: none). Once this returns, the previous callback is
 * no longer running and will not be called again. */
CURSORWATCH_API void cursorwatch_set_event_callback(cursorwatch_event_callback callback,
                                                    void* context);
/* Drops the queued events stamped at or before `time` (the platform's millisecond
 * event clock: the X server time, or the message time on Windows), and those that
 * still arrive stamped so, until the first later event. Time 0 drops only what is
 * queued now. Tracking goes on. */
CURSORWATCH_API void cursorwatch_discard_events_until(uint32_t time);

#ifdef __cplusplus
}
#endif

#endif /* CURSORWATCH_H */
