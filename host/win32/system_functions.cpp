#include "host/win32/system_functions.h"

namespace quorvel::host::win32 {

namespace {

template <typename Function>
Function lookUpIn(HMODULE library, const char* name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

SystemFunctions SystemFunctions::lookUp() {
    SystemFunctions functions;
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    functions.setWindowCompositionAttribute =
        lookUpIn<SetWindowCompositionAttributeFn>(user32, "SetWindowCompositionAttribute");
    functions.getPointerInfo = lookUpIn<GetPointerInfoFn>(user32, "GetPointerInfo");
    functions.getPointerPenInfo = lookUpIn<GetPointerPenInfoFn>(user32, "GetPointerPenInfo");
    functions.getPointerPenInfoHistory =
        lookUpIn<GetPointerPenInfoHistoryFn>(user32, "GetPointerPenInfoHistory");
    functions.getDpiForMonitor =
        lookUpIn<GetDpiForMonitorFn>(LoadLibraryW(L"shcore.dll"), "GetDpiForMonitor");
    functions.rtlGetVersion =
        lookUpIn<RtlGetVersionFn>(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    return functions;
}

bool DwmFunctions::load() {
    if (_library != nullptr && _extendFrame != nullptr && _isCompositionEnabled != nullptr) {
        return true;
    }
    if (_library == nullptr) _library = LoadLibraryW(L"dwmapi.dll");
    _extendFrame = lookUpIn<SystemFunctions::DwmExtendFrameIntoClientAreaFn>(
        _library, "DwmExtendFrameIntoClientArea");
    _isCompositionEnabled =
        lookUpIn<SystemFunctions::DwmIsCompositionEnabledFn>(_library, "DwmIsCompositionEnabled");
    _setAttribute =
        lookUpIn<SystemFunctions::DwmSetWindowAttributeFn>(_library, "DwmSetWindowAttribute");
    return _extendFrame != nullptr && _isCompositionEnabled != nullptr;
}

HRESULT DwmFunctions::extendFrame(HWND window, const FrameMargins& margins) {
    if (!load()) return E_NOTIMPL;
    return _extendFrame(window, &margins);
}

HRESULT DwmFunctions::setAttribute(HWND window, DWORD attribute, DWORD value) {
    load();
    if (_setAttribute == nullptr) return E_NOTIMPL;
    return _setAttribute(window, attribute, &value, sizeof(value));
}

bool DwmFunctions::compositionEnabled() {
    BOOL enabled = FALSE;
    return load() && SUCCEEDED(_isCompositionEnabled(&enabled)) && enabled;
}

bool applyAccent(const SystemFunctions& functions, HWND window, const AccentPolicy& accent) {
    if (functions.setWindowCompositionAttribute == nullptr) return false;
    AccentPolicy policy = accent;
    WindowCompositionAttribData data{kAccentPolicyAttribute, &policy, sizeof(policy)};
    return functions.setWindowCompositionAttribute(window, &data) != FALSE;
}

}  // namespace quorvel::host::win32
