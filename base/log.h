#pragma once

#include <string_view>

namespace quorvel {

// The one route of the log. Each line is written whole and flushed at once, so
// that lines of several threads never mix and the last lines before a crash are
// kept: ordinary lines on standard output, failures on standard error. Writing
// allocates nothing and never throws, so native callbacks may log too.
void logLine(std::string_view line) noexcept;
void logError(std::string_view line) noexcept;

// A tag set once per file ("[CursorWatch]"), written before each of its lines
// with one blank: log.line("Loaded") writes "[CursorWatch] Loaded".
class LogTag {
  public:
    explicit constexpr LogTag(std::string_view tag) : _tag(tag) {}

    void line(std::string_view text) const noexcept;
    void error(std::string_view text) const noexcept;

  private:
    std::string_view _tag;
};

}  // namespace quorvel
