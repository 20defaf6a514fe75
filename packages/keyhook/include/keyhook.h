/* keyhook: system-wide hotkeys. A worker thread of the library owns the hotkeys,
 * performs every registration in the order the requests were made and calls the
 * host back on that thread with the id of each hotkey pressed. A held combination
 * reports once, not once per keyboard repeat. */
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
#define KEYHOOK_ERROR_THREAD -1        /* keyhook_init: the worker thread could not be created */
#define KEYHOOK_ERROR_WINDOW -2        /* keyhook_init: the worker was not ready within about 1 s */
#define KEYHOOK_ERROR_REGISTER_POST -3 /* keyhook_register_hotkey: request not delivered */
#define KEYHOOK_ERROR_UNREGISTER_POST -1 /* keyhook_unregister_hotkey: request not delivered */
/* A negative id, a key code outside 0..255 or modifiers other than the ones above. */
#define KEYHOOK_ERROR_ARGUMENT -4

/* Starts the worker; 0 at once when it runs already. */
KEYHOOK_API int32_t keyhook_init(void);
/* Stores the callback (null clears it), in any state. */
KEYHOOK_API void keyhook_set_callback(hotkey_callback_t callback);
/* Starts the library when needed, then asks the worker to register the hotkey.
 * 0 means the request was delivered: a combination another program holds fails
 * later on the worker, silently, and never calls back. */
KEYHOOK_API int32_t keyhook_register_hotkey(int32_t id, int32_t virtual_key, int32_t modifiers);
/* 0 and nothing done when the library has not been started. */
KEYHOOK_API int32_t keyhook_unregister_hotkey(int32_t id);
/* Removes every recorded hotkey (the first 32 registrations still recorded). */
KEYHOOK_API void keyhook_unregister_all(void);

#ifdef __cplusplus
}
#endif
