#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>

#include "host/win32/system_functions.h"

namespace quorvel::host::win32 {

// The system calls that background effects go through, so that every path can be
// exercised whatever the system the tests run on.
class EffectSystem {
  public:
    virtual ~EffectSystem() = default;
    virtual std::int32_t buildNumber() = 0;
    virtual bool isWindows11() = 0;
    virtual bool hasAccentCall() = 0;
    virtual bool setAccent(HWND window, const AccentPolicy& accent) = 0;
    virtual HRESULT setDwmAttribute(HWND window, DWORD attribute, DWORD value) = 0;
    virtual HRESULT extendFrame(HWND window, const FrameMargins& margins) = 0;
};

enum WindowEffect : std::int32_t {
    kEffectDisabled = 0,
    kEffectTransparent = 1,
    kEffectAcrylic = 2,
    kEffectMica = 3,
    kEffectMicaAlt = 4,
    kEffectTabbed = 5,
    kEffectAuto = 6,
};

// Background effects by Windows build: the system backdrop attribute from build
// 22523, the early mica attribute from 22000, the accent policy elsewhere and as
// the fallback.
class WindowEffects {
  public:
    explicit WindowEffects(EffectSystem& system) : _system(system) {}

    // False for a window that is gone, or when no path worked.
    bool apply(HWND window, std::int32_t effect, std::uint32_t color);
    std::optional<std::int32_t> appliedEffect(HWND window) const;
    void forget(HWND window) { _applied.erase(window); }

  private:
    bool _applyBackdrop(HWND window, std::int32_t effect);
    bool _applyEarlyMica(HWND window, std::int32_t effect);
    void _resetEarlier(HWND window, std::int32_t previous, std::int32_t effect, std::int32_t build);
    bool _applyAccent(HWND window, std::int32_t effect, std::uint32_t color);
    bool _record(HWND window, std::int32_t effect);

    EffectSystem& _system;
    std::map<HWND, std::int32_t> _applied;
};

// The effect system of the running Windows.
class SystemEffectSystem final : public EffectSystem {
  public:
    SystemEffectSystem(const SystemFunctions& functions, DwmFunctions& dwm,
                       class WindowsVersion& version)
        : _functions(functions), _dwm(dwm), _version(version) {}

    std::int32_t buildNumber() override;
    bool isWindows11() override;
    bool hasAccentCall() override { return _functions.setWindowCompositionAttribute != nullptr; }
    bool setAccent(HWND window, const AccentPolicy& accent) override {
        return applyAccent(_functions, window, accent);
    }
    HRESULT setDwmAttribute(HWND window, DWORD attribute, DWORD value) override {
        return _dwm.setAttribute(window, attribute, value);
    }
    HRESULT extendFrame(HWND window, const FrameMargins& margins) override {
        return _dwm.extendFrame(window, margins);
    }

  private:
    const SystemFunctions& _functions;
    DwmFunctions& _dwm;
    class WindowsVersion& _version;
};

}  // namespace quorvel::host::win32
