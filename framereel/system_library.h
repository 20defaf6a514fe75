#pragma once

#include <windows.h>

#include "base/system_function_win32.h"

namespace framereel {

using quorvel::systemFunction;

// The code a missing system function reports.
inline HRESULT missingFunction() {
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

}  // namespace framereel
