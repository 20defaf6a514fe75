// Running a test program's GoogleTest cases inside one Qt application object.
#pragma once

#include <gtest/gtest.h>

namespace quorvel::testing {

// One application for the whole program, made here and destroyed before main
// returns, so that it goes before Qt's own statics do. Replies, queued events and
// timers of the code under test all run on its event loop.
template <typename Application>
int runTestsInApplication(int& argc, char** argv) {
    Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace quorvel::testing
