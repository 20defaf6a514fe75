// The binding in a folder without the library, where the system's search finds
// none either: the load failures name the file and how to build it.
#include <gtest/gtest.h>

#include <QCoroTask>

#include "base/errors.h"
#include "screengrab_binding.h"
#include "task_await.h"

namespace quorvel {
namespace {

const std::string kBuildHint =
    ". Make sure to build it first with: cmake --preset linux && cmake --build --preset linux "
    "--target screengrab";

TEST(ScreengrabBindingMissingTest, TheUiThreadAndTheWorkerEachSayTheLibraryIsMissing) {
    Screengrab grab;
    try {
        grab.init();
        FAIL() << "init without a library";
    } catch (const UnsupportedError& error) {
        EXPECT_EQ(error.textForm(),
                  "Unsupported operation: Could not load libscreengrab.so" + kBuildHint);
    }
    try {
        testing::await(Screengrab::captureAsync({1}));
        FAIL() << "a capture without a library";
    } catch (const UnsupportedError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not load libscreengrab.so in isolate" + kBuildHint);
    }
}

}  // namespace
}  // namespace quorvel
