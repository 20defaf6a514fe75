#pragma once

#include <windows.h>

#include <cstdint>

namespace quorvel::host::win32 {

// Records of the undocumented window-composition call, as the system lays them out.
struct AccentPolicy {
    std::uint32_t accentState = 0;
    std::uint32_t accentFlags = 0;
    std::uint32_t gradientColor = 0;
    std::uint32_t animationId = 0;
};
static_assert(sizeof(AccentPolicy) == 16);

struct WindowCompositionAttribData {
    std::uint32_t attribute = 0;
    void* data = nullptr;
    std::uint32_t size = 0;
};

inline constexpr std::uint32_t kAccentPolicyAttribute = 19;

enum AccentState : std::uint32_t {
    kAccentDisabled = 0,
    kAccentTransparentGradient = 2,
    kAccentBlurBehind = 4,
};

struct FrameMargins {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

inline constexpr FrameMargins kSheetOfGlass{-1, -1, -1, -1};
inline constexpr FrameMargins kOnePixelTop{0, 0, 1, 0};

// Pointer records; the layout is the system's.
struct PointerInfoRecord {
    std::uint32_t pointerType;
    std::uint32_t pointerId;
    std::uint32_t frameId;
    std::uint32_t pointerFlags;
    HANDLE sourceDevice;
    HWND hwndTarget;
    POINT pixelLocation;
    POINT himetricLocation;
    POINT pixelLocationRaw;
    POINT himetricLocationRaw;
    DWORD time;
    std::uint32_t historyCount;
    std::int32_t inputData;
    DWORD keyStates;
    std::uint64_t performanceCount;
    std::int32_t buttonChangeType;
};

struct PenInfoRecord {
    PointerInfoRecord pointerInfo;
    std::uint32_t penFlags;
    std::uint32_t penMask;
    std::uint32_t pressure;
    std::uint32_t rotation;
    std::int32_t tiltX;
    std::int32_t tiltY;
};

inline constexpr std::uint32_t kPointerTypePen = 3;
inline constexpr std::uint32_t kPointerFlagInContact = 0x4;
inline constexpr std::uint32_t kPenFlagBarrel = 0x1;
inline constexpr std::uint32_t kPenFlagInverted = 0x2;

// System functions that Wine or older Windows lack, looked up by name once;
// each is null when the system does not have it. Importing them would keep the
// program from loading there.
struct SystemFunctions {
    using SetWindowCompositionAttributeFn = BOOL(WINAPI*)(HWND, WindowCompositionAttribData*);
    using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, const void*, DWORD);
    using DwmExtendFrameIntoClientAreaFn = HRESULT(WINAPI*)(HWND, const FrameMargins*);
    using DwmIsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    using GetPointerInfoFn = BOOL(WINAPI*)(UINT32, PointerInfoRecord*);
    using GetPointerPenInfoFn = BOOL(WINAPI*)(UINT32, PenInfoRecord*);
    using GetPointerPenInfoHistoryFn = BOOL(WINAPI*)(UINT32, UINT32*, PenInfoRecord*);
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

    SetWindowCompositionAttributeFn setWindowCompositionAttribute = nullptr;
    GetDpiForMonitorFn getDpiForMonitor = nullptr;
    GetPointerInfoFn getPointerInfo = nullptr;
    GetPointerPenInfoFn getPointerPenInfo = nullptr;
    GetPointerPenInfoHistoryFn getPointerPenInfoHistory = nullptr;
    RtlGetVersionFn rtlGetVersion = nullptr;

    // The user32, shcore and ntdll functions.
    static SystemFunctions lookUp();
};

// The DWM functions, loaded on first use.
class DwmFunctions {
  public:
    // True when the library and both frame functions were found.
    bool load();
    HRESULT extendFrame(HWND window, const FrameMargins& margins);
    // E_NOTIMPL without the library.
    HRESULT setAttribute(HWND window, DWORD attribute, DWORD value);
    bool compositionEnabled();

  private:
    SystemFunctions::DwmExtendFrameIntoClientAreaFn _extendFrame = nullptr;
    SystemFunctions::DwmIsCompositionEnabledFn _isCompositionEnabled = nullptr;
    SystemFunctions::DwmSetWindowAttributeFn _setAttribute = nullptr;
};

// Applies one accent policy through the composition call; false without it.
bool applyAccent(const SystemFunctions& functions, HWND window, const AccentPolicy& accent);

}  // namespace quorvel::host::win32
