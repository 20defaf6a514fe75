/*
 * Checks that commandLineArgumentsUtf8 drops the program name and returns the other arguments in
 * order, keeping valid UTF-8 as given and turning each invalid argument into an empty string in
 * its place.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::host {
namespace {

// The vector's storage serves as argv and its size as argc; the pointers stay valid for the whole
// call.
std::vector<std::string> argumentsOf(std::vector<const char*> argv) {
    return commandLineArgumentsUtf8(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLineArgumentsUtf8, ProgramNameAloneGivesNoArguments) {
    EXPECT_TRUE(argumentsOf({"/opt/quorvel/Quorvel"}).empty());
}

TEST(CommandLineArgumentsUtf8, ValidArgumentsPassUnchanged) {
    EXPECT_EQ(
        argumentsOf({"Quorvel", "--flag", "two words", "", "Zeichnung-\xC3\xBC-\xE2\x86\x92"}),
        (std::vector<std::string>{"--flag", "two words", "", "Zeichnung-\xC3\xBC-\xE2\x86\x92"}));
}

TEST(CommandLineArgumentsUtf8, InvalidUtf8BecomesEmptyAndLeavesTheOthers) {
    struct Case {
        const char* what;
        const char* bytes;
    };
    const Case cases[] = {
        {"stray continuation byte", "a\x80z"},           {"byte never used in UTF-8", "\xFF"},
        {"truncated sequence at the end", "ok\xE2\x86"}, {"overlong encoding of '/'", "\xC0\xAF"},
        {"encoded surrogate half", "\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An argument on each side shows that only the bad one is emptied and that the positions
        // are kept.
        EXPECT_EQ(argumentsOf({"Quorvel", "before", c.bytes, "after"}),
                  (std::vector<std::string>{"before", "", "after"}));
    }
}

}  // namespace
}  // namespace quorvel::host
