/*
 * Reads the Windows build once through the injected RtlGetVersion pointer, caches it with a
 * Windows 11 flag and logs it on the first successful read.
 */
#include "host/win32/windows_version.h"

#include "host/host_log.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");

}  // namespace

SystemVersion WindowsVersion::get() {
    if (_read) return _version;
    // Set before the read, so a missing pointer or a nonzero status is not retried on later calls.
    _read = true;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (_rtlGetVersion == nullptr || _rtlGetVersion(&info) != 0) return _version;
    _version.buildNumber = static_cast<std::int32_t>(info.dwBuildNumber);
    // For example, 10.0 build 22631 counts as Windows 11, and build 19045 does not.
    _version.isWindows11 = info.dwMajorVersion >= 10 && info.dwBuildNumber >= 22000;
    log.line("Windows version: " + std::to_string(info.dwMajorVersion) + "." +
             std::to_string(info.dwMinorVersion) + " (Build " + std::to_string(info.dwBuildNumber) +
             ")" + (_version.isWindows11 ? " [Windows 11+]" : " [Windows 10]"));
    return _version;
}

}  // namespace quorvel::host::win32
