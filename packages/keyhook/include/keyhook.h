/* keyhook: system-wide hotkeys. A worker thread of the library owns the hotkeys,
 * performs every registration in the order the requests were made, tells the
 * registering caller whether its hotkey was taken, and calls the host back on that
 * thread with the id of each hotkey pressed. A held combination reports once, not
 * once per keyboard repeat. */
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#if defined(KEYHOOK_BUILDING)
#define KEYHOOK_API __declspec(dllexport)
#else
#define KEYHOOK_API __declspec(dllimport)
#endif
#else
#define KEYHOOK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Called on the library's worker thread. */
typedef void (*hotkey_callback_t)(int32_t hotkey_id);

/* Modifiers of keyhook_register_hotkey; the library adds its own no-repeat flag. */
#define KEYHOOK_MOD_ALT 0x0001
#define KEYHOOK_MOD_CONTROL 0x0002
#define KEYHOOK_MOD_SHIFT 0x0004
#define KEYHOOK_MOD_WIN 0x0008
#define KEYHOOK_MOD_NOREPEAT 0x4000

/* Status codes. The failure codes differ between the exports. */
#define KEYHOOK_OK 0
#define KEYHOOK_ERROR_THREAD -1 /* keyhook_init: the worker thread could not be created */
#define KEYHOOK_ERROR_WINDOW -2 /* keyhook_init: the worker was not ready within about 1 s */
/* keyhook_register_hotkey: the request was not delivered, or the worker did not
 * take it within about 1 s. */
#define KEYHOOK_ERROR_REGISTER_POST -3
#define KEYHOOK_ERROR_UNREGISTER_POST -1 /* keyhook_unregister_hotkey: request not delivered */
/* A negative id, a key code outside 0..255 or modifiers other than the ones above. */
#define KEYHOOK_ERROR_ARGUMENT -4
/* keyhook_register_hotkey: the combination is held already, by another program
 * (or by an earlier registration of this one); it never calls back. */
#define KEYHOOK_ERROR_HELD -5
/* keyhook_register_hotkey: the system refused the hotkey for another reason (a key
 * without an equivalent here, no room for more hotkeys). */
#define KEYHOOK_ERROR_REFUSED -6

/* Starts the worker; 0 at once when it runs already. */
KEYHOOK_API int32_t keyhook_init(void);
/* Stores the callback (null clears it), in any state. */
KEYHOOK_API void keyhook_set_callback(hotkey_callback_t callback);
/* Starts the library when needed, then has the worker register the hotkey and
 * waits for its outcome: 0 once the hotkey is registered, KEYHOOK_ERROR_HELD or
 * KEYHOOK_ERROR_REFUSED when it is not. Not for the callback, which runs on the
 * worker that would have to answer. */
KEYHOOK_API int32_t keyhook_register_hotkey(int32_t id, int32_t virtual_key, int32_t modifiers);
/* 0 and nothing done when the library has not been started. */
KEYHOOK_API int32_t keyhook_unregister_hotkey(int32_t id);
/* Removes the hotkeys registered so far: every one on X11; on Windows the first
 * 32 registrations, the only ones it records. */
KEYHOOK_API void keyhook_unregister_all(void);

#ifdef __cplusplus
}
#endif
