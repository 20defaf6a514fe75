/*
 * Looks up optional system functions by name at run time, so a missing one leaves a null pointer
 * instead of stopping the program from loading. The user32, shcore and ntdll functions are looked
 * up together in lookUp. The DWM functions are loaded on first use through DwmFunctions. Its
 * wrappers return E_NOTIMPL or false instead of calling a null pointer.
 */
#include "host/win32/system_functions.h"

#include "base/system_function_win32.h"

namespace quorvel::host::win32 {

// Every field starts null and stays null when its library or export is missing, so each caller
// must check its pointer before calling it.
SystemFunctions SystemFunctions::lookUp() {
    SystemFunctions functions;
    functions.setWindowCompositionAttribute = systemFunction<SetWindowCompositionAttributeFn>(
        L"user32.dll", "SetWindowCompositionAttribute");
    functions.getPointerInfo = systemFunction<GetPointerInfoFn>(L"user32.dll", "GetPointerInfo");
    functions.getPointerPenInfo =
        systemFunction<GetPointerPenInfoFn>(L"user32.dll", "GetPointerPenInfo");
    functions.getPointerPenInfoHistory =
        systemFunction<GetPointerPenInfoHistoryFn>(L"user32.dll", "GetPointerPenInfoHistory");
    functions.getDpiForMonitor =
        systemFunction<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    functions.rtlGetVersion = systemFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    return functions;
}

bool DwmFunctions::load() {
    // Returns early only once both frame functions are set. Until then, each call looks all three
    // up again, so a failed load is retried on every later call.
    if (_extendFrame != nullptr && _isCompositionEnabled != nullptr) return true;
    _extendFrame = systemFunction<SystemFunctions::DwmExtendFrameIntoClientAreaFn>(
        L"dwmapi.dll", "DwmExtendFrameIntoClientArea");
    _isCompositionEnabled = systemFunction<SystemFunctions::DwmIsCompositionEnabledFn>(
        L"dwmapi.dll", "DwmIsCompositionEnabled");
    _setAttribute = systemFunction<SystemFunctions::DwmSetWindowAttributeFn>(
        L"dwmapi.dll", "DwmSetWindowAttribute");
    return _extendFrame != nullptr && _isCompositionEnabled != nullptr;
}

HRESULT DwmFunctions::extendFrame(HWND window, const FrameMargins& margins) {
    if (!load()) return E_NOTIMPL;
    return _extendFrame(window, &margins);
}

HRESULT DwmFunctions::setAttribute(HWND window, DWORD attribute, DWORD value) {
    // The load result is ignored here because this pointer gets its own check. That check works
    // even when a frame function is missing.
    load();
    if (_setAttribute == nullptr) return E_NOTIMPL;
    return _setAttribute(window, attribute, &value, sizeof(value));
}

bool DwmFunctions::compositionEnabled() {
    BOOL enabled = FALSE;
    // Short-circuiting keeps the null pointer from being called. The result is true only when the
    // query succeeds and reports composition as enabled.
    return load() && SUCCEEDED(_isCompositionEnabled(&enabled)) && enabled;
}

bool applyAccent(const SystemFunctions& functions, HWND window, const AccentPolicy& accent) {
    if (functions.setWindowCompositionAttribute == nullptr) return false;
    // The call takes a non-const pointer to the policy, so a local copy is passed instead of the
    // caller's const object.
    AccentPolicy policy = accent;
    WindowCompositionAttribData data{kAccentPolicyAttribute, &policy, sizeof(policy)};
    return functions.setWindowCompositionAttribute(window, &data) != FALSE;
}

}  // namespace quorvel::host::win32
