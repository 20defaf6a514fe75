#pragma once

#include "host/win32/system_functions.h"
#include "host/window_backend.h"

namespace quorvel::host::win32 {

// The Windows version, read once with RtlGetVersion (the compatibility layer
// cannot lie to it). Build 0 and not Windows 11 when it cannot be read.
class WindowsVersion {
  public:
    explicit WindowsVersion(SystemFunctions::RtlGetVersionFn rtlGetVersion)
        : _rtlGetVersion(rtlGetVersion) {}

    SystemVersion get();

  private:
    SystemFunctions::RtlGetVersionFn _rtlGetVersion;
    bool _read = false;
    SystemVersion _version;
};

}  // namespace quorvel::host::win32
