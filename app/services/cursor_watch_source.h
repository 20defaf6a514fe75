#pragma once

#include <cstdint>
#include <string>

#include "base/stream.h"
#include "cursor_watch.h"

namespace quorvel {

// What the window manager service needs of system-wide mouse tracking: the
// cursorwatch binding in the application, a fake in tests.
class CursorWatchSource {
  public:
    virtual ~CursorWatchSource() = default;

    // True when tracking runs afterwards.
    virtual bool start() = 0;
    virtual bool stop() = 0;
    // While tracking, drops the events stamped at or before `time` (the
    // platform's event clock; 0 for what is queued now); tracking goes on.
    virtual void discardEventsUntil(std::uint32_t time) = 0;
    virtual std::string getLastError() = 0;
    virtual Broadcast<CursorWatchEvent>& events() = 0;
};

// The process's cursorwatch binding behind that interface.
class BoundCursorWatch : public CursorWatchSource {
  public:
    explicit BoundCursorWatch(CursorWatch& binding) : _binding(binding) {}

    // The one instance over the binding's singleton.
    static CursorWatchSource& instance();

    bool start() override { return _binding.start(); }
    bool stop() override { return _binding.stop(); }
    void discardEventsUntil(std::uint32_t time) override { _binding.discardEventsUntil(time); }
    std::string getLastError() override { return _binding.getLastError(); }
    Broadcast<CursorWatchEvent>& events() override { return _binding.events(); }

  private:
    CursorWatch& _binding;
};

}  // namespace quorvel
