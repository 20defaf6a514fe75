/*
 * Tests DynamicLibrary against a fixture library built beside the test. It opens the library by
 * platform file name and looks up exports with symbol or resolve. A thread the library starts must
 * keep running after the handle is reset. A failed resolve must raise UnsupportedError naming the
 * export and the path.
 */
#include "base/dynamic_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace quorvel {
namespace {

// Global, so the captureless lambda passed as a plain function pointer can reach it.
std::promise<int> answer;

TEST(DynamicLibrary, ItsThreadsKeepRunningAfterTheHandleCloses) {
    auto library = DynamicLibrary::open(DynamicLibrary::platformFileName("lingering_worker"), {});
    ASSERT_TRUE(library) << "the fixture library is built beside the test";
    auto* start = library->symbol<void(void (*)(int))>("start_lingering_worker");
    auto* release = library->symbol<void()>("release_lingering_worker");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(release, nullptr);
    std::future<int> answered = answer.get_future();
    start([](int value) { answer.set_value(value); });

    // Resetting the handle before release mimics shutdown while the worker thread is still
    // blocked.
    library.reset();  // as at exit, while the worker still waits
    release();
    // The worker must still deliver its value after the handle is gone; ten seconds bounds the
    // wait.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answered.get(), 42);
}

TEST(DynamicLibrary, ResolvesAnExportOnceAndNamesTheOneItLacks) {
    auto library = DynamicLibrary::open(DynamicLibrary::platformFileName("lingering_worker"), {});
    ASSERT_TRUE(library) << "the fixture library is built beside the test";

    void (*release)() = nullptr;
    // resolve writes the found pointer into its argument and returns the same address that symbol
    // gives.
    EXPECT_EQ(library->resolve(release, "release_lingering_worker"),
              library->symbol<void()>("release_lingering_worker"));
    EXPECT_NE(release, nullptr);

    void (*missing)() = nullptr;
    try {
        library->resolve(missing, "no_such_export");
        FAIL() << "a missing export must raise";
    } catch (const UnsupportedError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not resolve no_such_export in " + library->path());
    }
    // On failure the out parameter stays null.
    EXPECT_EQ(missing, nullptr);
}

}  // namespace
}  // namespace quorvel
