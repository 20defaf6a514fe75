// Each native library keeps a thread with its own X connection. When the server
// goes away, Xlib's default answer ends the process from each of those threads at
// once; the libraries instead end their threads and go on answering.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "cursorwatch.h"
#include "eventually.h"
#include "keyhook.h"
#include "private_x_server.h"
#include "screenroster.h"

namespace {

std::ptrdiff_t threadCount() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
}

TEST(X11ConnectionLoss, TheLibrariesEndTheirThreadsAndTheProcessGoesOn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
    quorvel::testing::PrivateXServer rig(quorvel::testing::PrivateXServer::Compositor::absent);
    ASSERT_TRUE(rig.started()) << rig.startOutput();
    setenv("DISPLAY", rig.display().c_str(), 1);

    const std::ptrdiff_t before = threadCount();
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    ASSERT_EQ(keyhook_init(), KEYHOOK_OK);
    ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    ASSERT_EQ(threadCount(), before + 3) << "a reader or worker thread of each library";

    rig.killServer();
    EXPECT_TRUE(quorvel::testing::eventually([&] { return threadCount() == before; }))
        << threadCount() - before << " library threads still run";

    // What the application does on its way out still answers.
    EXPECT_EQ(keyhook_unregister_hotkey(1), KEYHOOK_OK);
    screenroster_shutdown();
    EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
    cursorwatch_dispose();
}

}  // namespace
