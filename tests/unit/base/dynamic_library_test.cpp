#include "base/dynamic_library.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>

namespace quorvel {
namespace {

struct Pipe {
    std::array<int, 2> ends{-1, -1};
    Pipe() { EXPECT_EQ(pipe(ends.data()), 0); }
    ~Pipe() {
        for (const int end : ends) close(end);
    }
    int readEnd() const { return ends[0]; }
    int writeEnd() const { return ends[1]; }
};

TEST(DynamicLibrary, ItsThreadsKeepRunningAfterTheHandleCloses) {
    auto library = DynamicLibrary::open("liblingering_worker.so", {});
    ASSERT_TRUE(library) << "the fixture library is built beside the test";
    auto* start = library->symbol<void(int, int)>("start_lingering_worker");
    ASSERT_NE(start, nullptr);
    Pipe request;
    Pipe answer;
    start(request.readEnd(), answer.writeEnd());

    library.reset();  // as at exit, while the worker still waits
    const char byte = 41;
    ASSERT_EQ(write(request.writeEnd(), &byte, 1), 1);
    pollfd answered{answer.readEnd(), POLLIN, 0};
    ASSERT_EQ(poll(&answered, 1, 10000), 1);
    char reply = 0;
    ASSERT_EQ(read(answer.readEnd(), &reply, 1), 1);
    EXPECT_EQ(reply, 42);
}

TEST(DynamicLibrary, AMissingFileSaysWhichOneAndGivesNoHandle) {
    std::string error;
    EXPECT_EQ(DynamicLibrary::open("libnot_there.so", {"/nowhere/libnot_there.so"}, &error),
              nullptr);
    EXPECT_NE(error.find("libnot_there.so"), std::string::npos) << error;
}

}  // namespace
}  // namespace quorvel
