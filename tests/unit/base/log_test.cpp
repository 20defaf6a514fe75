/*
 * Checks where the two logging paths write and what they add. Tagged and untagged lines go to
 * stdout, and errors go to stderr. A tag is followed by one space before the text. Lines written
 * by several threads at once each come out whole.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

// Splits captured output at each newline. std::getline yields no empty last element after a final
// newline, so the count equals the number of lines written.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST(Log, ATagIsWrittenBeforeEachOfItsLinesWithOneBlank) {
    const LogTag log("[Tag]");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    log.line("ordinary");
    log.error("failed");
    logLine("[Other] untagged");
    logError("plain failure");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // line() and logLine() write to stdout, while error() and logError() write to stderr, each
    // with a single newline.
    EXPECT_EQ(out, "[Tag] ordinary\n[Other] untagged\n");
    EXPECT_EQ(err, "[Tag] failed\nplain failure\n");
}

TEST(Log, LinesOfSeveralThreadsNeverMix) {
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 300;
    const std::string text(40, 'x');
    ::testing::internal::CaptureStdout();
    {
        // The jthreads join when this block ends, so every line is written before the capture is
        // read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&text, t] {
                const std::string tag = "[T" + std::to_string(t) + "]";
                const LogTag log(tag);
                for (int i = 0; i < kLinesEach; ++i) log.line(text);
            });
        }
    }
    const std::vector<std::string> lines = linesOf(::testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
    for (const std::string& line : lines) {
        // Tags run from "[T0]" to "[T3]", which is 4 characters, so a whole line is 4 + 1 + 40 =
        // 45 characters. Interleaved output would change either the length or the text after the
        // tag.
        ASSERT_EQ(line.size(), 5 + text.size()) << line;
        EXPECT_EQ(line.substr(4), " " + text) << line;
    }
}

}  // namespace
}  // namespace quorvel
