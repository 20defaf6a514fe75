#pragma once

#include <windows.h>

#include <optional>

#include "host/win32/system_functions.h"

namespace quorvel::host {
class WindowManager;
}

namespace quorvel::host::win32 {

// Pen input on the engine's view children: while the application listens, the
// pen samples of every overlay go to the stylus events (with their coalesced
// history, oldest first) instead of the engine, and an armed pen drag moves its
// window. The toolbar's pen input stays the engine's.
class PenInput {
  public:
    PenInput(WindowManager& core, const SystemFunctions& functions)
        : _core(core), _functions(functions) {}

    // The result when the message was consumed; empty to pass it on.
    std::optional<LRESULT> onPointerMessage(HWND viewChild, UINT message, WPARAM wParam,
                                            LPARAM lParam);

  private:
    bool _continueDrag(UINT message, std::uint32_t pointerId, const PointerInfoRecord& pointer);
    bool _sendHistory(HWND root, std::int32_t index, std::uint32_t pointerId,
                      const PointerInfoRecord& pointer);
    bool _sendCurrent(HWND root, std::int32_t index, UINT message, std::uint32_t pointerId,
                      const PointerInfoRecord& pointer);
    void _logWindowAnalysis(HWND viewChild, UINT message, LPARAM lParam);

    WindowManager& _core;
    const SystemFunctions& _functions;
};

}  // namespace quorvel::host::win32
