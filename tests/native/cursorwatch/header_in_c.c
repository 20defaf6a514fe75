/* The public header must compile as C and declare the exports with C linkage. */
#include "cursorwatch.h"

typedef int32_t (*cursorwatch_call)(void);

cursorwatch_call cursorwatch_calls_from_c[] = {cursorwatch_init, cursorwatch_start_tracking,
                                               cursorwatch_stop_tracking, cursorwatch_has_event};
