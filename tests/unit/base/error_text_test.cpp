/*
 * Tests errorText. It puts a kind prefix before StateError and UnsupportedError messages and
 * passes other messages through unchanged. The prefix stays when the error is caught as
 * std::exception.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ErrorTextTest, NamesTheKindOfFailureBeforeItsMessage) {
    EXPECT_EQ(errorText(StateError("Failed to write")), "Bad state: Failed to write");
    EXPECT_EQ(errorText(UnsupportedError("No library")), "Unsupported operation: No library");
    EXPECT_EQ(errorText(std::runtime_error("plain")), "plain");
}

TEST(ErrorTextTest, ADescribedErrorWithoutAFormOfItsOwnShowsItsMessage) {
    class NamedInItsMessage : public DescribedError {
      public:
        using DescribedError::DescribedError;
    };
    // A DescribedError subclass that adds no form of its own prints its message unchanged, with no
    // prefix.
    EXPECT_EQ(errorText(NamedInItsMessage("TypeError: not a map")), "TypeError: not a map");
}

TEST(ErrorTextTest, CaughtAsAStandardExceptionKeepsItsTextForm) {
    try {
        throw StateError("late");
    } catch (const std::exception& error) {
        // errorText picks the form from the dynamic type, so the prefix survives a catch by base
        // reference.
        EXPECT_EQ(errorText(error), "Bad state: late");
    }
}

}  // namespace
}  // namespace quorvel
