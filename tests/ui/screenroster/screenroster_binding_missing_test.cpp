// The binding when no screenroster library can be found anywhere it looks.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "screenroster_binding.h"

namespace quorvel {
namespace {

TEST(ScreenrosterMissingLibraryTest, InitRaisesTheLoadMessageEveryTimeAndStaysUninitialised) {
    Screenroster& screenroster = Screenroster::instance();
    // Two attempts show that a failed load is not remembered: each call to init tries to load
    // again and throws the same UnsupportedError text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            screenroster.init();
            FAIL() << "init succeeded without a library";
        } catch (const UnsupportedError& error) {
            EXPECT_STREQ(error.what(),
                         "Could not load libscreenroster.so. Build with: cmake --preset linux && "
                         "cmake --build --preset linux --target screenroster. For development, "
                         "copy the DLL to the build output directory.");
        }
        EXPECT_FALSE(screenroster.initialized());
    }
    screenroster.dispose();  // nothing to stop
    // Disposing a binding that never started leaves its event stream open, unlike the dispose
    // after a successful start in DisposeStopsTheLibraryAndEndsTheStream, which ends it.
    EXPECT_FALSE(screenroster.events().isClosed());
}

}  // namespace
}  // namespace quorvel
