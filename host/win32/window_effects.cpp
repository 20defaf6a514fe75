/*
 * Applies a window material by trying three paths in order: the DWM backdrop attribute on builds
 * from kFirstBackdropBuild, then the early Mica attribute on first Windows 11 builds or after a
 * failed backdrop, then the accent composition call. Each window's last successful effect is
 * recorded in _applied. Before falling back to the accent path, it removes the material that the
 * previous effect left behind.
 */
#include "host/win32/window_effects.h"

#include <sstream>

#include "host/host_log.h"
#include "host/win32/windows_version.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");

constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kCaptionColorAttribute = 35;
constexpr DWORD kBackdropTypeAttribute = 38;
constexpr DWORD kEarlyMicaAttribute = 1029;
constexpr DWORD kNoCaptionColor = 0xFFFFFFFE;
constexpr DWORD kBackdropNone = 1;
constexpr std::int32_t kFirstBackdropBuild = 22523;
constexpr std::int32_t kFirstWindows11Build = 22000;
constexpr std::uint32_t kFaintTint = 0x01000000;
constexpr std::uint32_t kAccentFlags = 2;

// Both helpers test a numeric range of effect constants, so they depend on the constants' order. A
// new effect given a value between the bounds would be accepted by them.
bool isMicaLike(std::int32_t effect) {
    return effect >= kEffectMica && effect <= kEffectTabbed;
}

bool usesBackdrop(std::int32_t effect) {
    return effect >= kEffectAcrylic && effect <= kEffectTabbed;
}

DWORD backdropType(std::int32_t effect) {
    switch (effect) {
        case kEffectAcrylic:
            return 3;
        case kEffectMica:
            return 2;
        default:
            return 4;
    }
}

std::string hresultText(HRESULT result) {
    std::ostringstream text;
    // The value is printed as unsigned so that a failure code shows as hex digits rather than a
    // negative number, for example 80004001 for E_NOTIMPL. The caller adds the 0x prefix.
    text << std::hex << static_cast<std::uint32_t>(result);
    return text.str();
}

}  // namespace

std::int32_t SystemEffectSystem::buildNumber() {
    return _version.get().buildNumber;
}

bool SystemEffectSystem::isWindows11() {
    return _version.get().isWindows11;
}

bool WindowEffects::apply(HWND window, std::int32_t effect, std::uint32_t color) {
    if (window == nullptr || !IsWindow(window)) {
        log.error("ApplyWindowEffect: Invalid HWND");
        return false;
    }
    // Auto is resolved before anything else, so a concrete effect is what gets recorded.
    if (effect == kEffectAuto) {
        const bool windows11 = _system.isWindows11();
        log.line(std::string("Auto-selected effect: ") + (windows11 ? "Mica" : "Acrylic"));
        effect = windows11 ? kEffectMica : kEffectAcrylic;
    }
    // The previous effect is read before any change, and a window with no record counts as
    // disabled.
    const std::int32_t previous = appliedEffect(window).value_or(kEffectDisabled);
    if (_system.hasAccentCall()) {
        // Any earlier accent is cleared first so it does not stay under a DWM material. The result
        // of this call is ignored.
        _system.setAccent(window, {kAccentDisabled, kAccentFlags, 0, 0});
    }
    const std::int32_t build = _system.buildNumber();

    // For example, build 22000 tries early Mica directly, and build 22621 tries the backdrop and
    // uses early Mica only if the backdrop fails. Build 19045 goes straight to the accent path.
    bool tryEarlyMica = build >= kFirstWindows11Build && build < kFirstBackdropBuild;
    if (build >= kFirstBackdropBuild && usesBackdrop(effect)) {
        if (_applyBackdrop(window, effect)) return true;
        tryEarlyMica = true;
    }
    // Acrylic and transparent never take the early Mica path; only Mica-like effects reach it.
    if (tryEarlyMica && isMicaLike(effect) && _applyEarlyMica(window, effect)) return true;

    // The accent path comes last, and its result is what is returned.
    _resetEarlier(window, previous, effect, build);
    return _applyAccent(window, effect, color);
}

std::optional<std::int32_t> WindowEffects::appliedEffect(HWND window) const {
    const auto entry = _applied.find(window);
    if (entry == _applied.end()) return std::nullopt;
    return entry->second;
}

bool WindowEffects::_applyBackdrop(HWND window, std::int32_t effect) {
    // Only the backdrop-type call decides success; failures of the frame, dark-mode and caption
    // calls are ignored.
    _system.extendFrame(window, kSheetOfGlass);
    _system.setDwmAttribute(window, kDarkModeAttribute, 1);
    _system.setDwmAttribute(window, kCaptionColorAttribute, kNoCaptionColor);
    const DWORD type = backdropType(effect);
    const HRESULT result = _system.setDwmAttribute(window, kBackdropTypeAttribute, type);
    if (FAILED(result)) {
        log.error("DwmSetWindowAttribute failed: 0x" + hresultText(result));
        return false;
    }
    log.line("Applied effect via DwmSetWindowAttribute (backdrop=" + std::to_string(type) + ")");
    return _record(window, effect);
}

bool WindowEffects::_applyEarlyMica(HWND window, std::int32_t effect) {
    _system.extendFrame(window, kSheetOfGlass);
    _system.setDwmAttribute(window, kDarkModeAttribute, 1);
    if (FAILED(_system.setDwmAttribute(window, kEarlyMicaAttribute, 1))) return false;
    log.line("Applied Mica effect via DWMWA_MICA_EFFECT");
    return _record(window, effect);
}

// An earlier material stays behind the window unless it is taken away: the
// accent path below does not touch either attribute.
void WindowEffects::_resetEarlier(HWND window, std::int32_t previous, std::int32_t effect,
                                  std::int32_t build) {
    // For example, switching from Mica to Transparent on build 22621 sets the backdrop type to
    // none, then turns off dark mode and the early Mica attribute and shrinks the frame back to
    // the one-pixel top margin.
    if (build >= kFirstBackdropBuild && usesBackdrop(previous) && !usesBackdrop(effect)) {
        _system.setDwmAttribute(window, kBackdropTypeAttribute, kBackdropNone);
    }
    if (build >= kFirstWindows11Build && isMicaLike(previous) && !isMicaLike(effect)) {
        _system.setDwmAttribute(window, kDarkModeAttribute, 0);
        _system.setDwmAttribute(window, kEarlyMicaAttribute, 0);
        _system.extendFrame(window, kOnePixelTop);
    }
}

bool WindowEffects::_applyAccent(HWND window, std::int32_t effect, std::uint32_t color) {
    if (!_system.hasAccentCall()) {
        log.error("SetWindowCompositionAttribute not available");
        return false;
    }
    _system.extendFrame(window, kOnePixelTop);
    // The state stays disabled for any effect other than transparent and the Acrylic-to-Tabbed
    // range, but the requested color is still passed to the call.
    AccentPolicy accent{kAccentDisabled, kAccentFlags, color, 0};
    if (effect == kEffectTransparent) {
        accent.accentState = kAccentTransparentGradient;
    } else if (effect >= kEffectAcrylic && effect <= kEffectTabbed) {
        accent.accentState = kAccentBlurBehind;
        if (color == 0) accent.gradientColor = kFaintTint;
        if (isMicaLike(effect)) {
            log.line("Mica not available on this Windows version, using Acrylic");
        }
    }
    // The effect is recorded only on success, so appliedEffect always names the last effect that
    // took.
    if (!_system.setAccent(window, accent)) {
        log.error("Failed to apply window effect");
        return false;
    }
    log.line("Applied window effect via SetWindowCompositionAttribute");
    return _record(window, effect);
}

bool WindowEffects::_record(HWND window, std::int32_t effect) {
    // Overwrites the window's earlier entry. The function always returns true so that callers can
    // return its result directly.
    _applied[window] = effect;
    return true;
}

}  // namespace quorvel::host::win32
