/*
 * Tests Engine, which loads the application module from a data directory, calls its entry from the
 * event loop with an EngineContext, and calls the context's onShutdown before its windows go.
 * TestModule resolves counters exported by the test module, so each test can see how often the
 * entry and the shutdown ran and which context the entry got. run() loads and schedules, exec()
 * runs the loop and returns the exit code, and destroying the engine shuts everything down.
 * Failures to load or start are printed on stderr, and run() returns false when loading fails.
 */
#include "engine/qt/engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLibrary>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvel::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The counters the test module keeps; it stays loaded for the whole test program.
struct TestModule {
    // Same path as the module the engine loads from TEST_MODULE_DIR, so resolve() reaches the same
    // loaded image and the same counters.
    QLibrary library{QString(TEST_MODULE_DIR) + "/" + kAppModuleFileName};

    template <typename Result>
    Result call(const char* name) {
        // resolve() loads the library if needed and returns null for an absent symbol; the cast
        // assumes a function with no arguments that returns Result.
        auto* function = reinterpret_cast<Result (*)()>(library.resolve(name));
        if (!function) throw std::runtime_error(std::string("the test module lacks ") + name);
        return function();
    }

    // The counters add up over the whole test program, so each test compares against the values it
    // read before acting.
    int entryCalls() { return call<int>("engine_test_entry_calls"); }
    int shutdownCalls() { return call<int>("engine_test_shutdown_calls"); }
    EngineContext* lastContext() { return call<EngineContext*>("engine_test_last_context"); }
};

class EngineTest : public ::testing::Test {
  protected:
    std::unique_ptr<Engine> makeEngine(std::filesystem::path dataDirectory,
                                       std::vector<std::string> arguments = {}) {
        return std::make_unique<Engine>(argc, argv,
                                        ProjectDescription{std::move(dataDirectory), arguments});
    }

    int argc = 1;
    // Exactly eight bytes for the seven letters and their terminator; argv is null-terminated like
    // the one main receives.
    char name[8] = "Quorvel";
    char* argv[2] = {name, nullptr};
    TestModule module;
};

TEST_F(EngineTest, RunsTheEntryOnceFromTheLoopWithTheContext) {
    // "exit=5" makes the test module request exit code 5; the second argument checks that
    // non-ASCII bytes reach the module unchanged.
    const auto engine = makeEngine(TEST_MODULE_DIR, {"exit=5", "zw\xC3\xB6lf"});
    const int callsBefore = module.entryCalls();

    ASSERT_TRUE(engine->run());
    EXPECT_EQ(module.entryCalls(), callsBefore) << "the entry must wait for the event loop";
    // exec() runs the loop, the entry runs and requests exit 5, and the loop ends with that code.
    EXPECT_EQ(engine->exec(), 5);
    EXPECT_EQ(module.entryCalls(), callsBefore + 1);

    const EngineContext* context = module.lastContext();
    ASSERT_NE(context, nullptr);
    EXPECT_THAT(context->arguments, ElementsAre("exit=5", "zw\xC3\xB6lf"));
    // The asset directory is the data directory's "assets" subfolder.
    EXPECT_EQ(context->assetDirectory,
              (std::filesystem::path(TEST_MODULE_DIR) / "assets").string());
    EXPECT_NE(context->windows, nullptr);
    EXPECT_NE(context->messenger, nullptr);
}

TEST_F(EngineTest, TheApplicationsMessengerReachesTheHostAndBack) {
    const auto engine = makeEngine(TEST_MODULE_DIR);
    ASSERT_TRUE(engine->run());
    // One pass of the loop lets the entry run, so lastContext() is this engine's context.
    QCoreApplication::processEvents();
    BinaryMessenger* application = module.lastContext()->messenger;

    std::optional<ByteBuffer> atHost;
    // The host-side handler records the message and answers with the single byte 42.
    engine->messenger().setMessageHandler("test/ping",
                                          [&](const ByteBuffer& message, BinaryReply reply) {
                                              atHost = message;
                                              reply({42});
                                          });
    std::optional<ByteBuffer> reply;
    application->send("test/ping", {1, 2, 3}, [&](const ByteBuffer& answer) { reply = answer; });
    // Delivery goes through the event loop, so the loop is pumped up to ten times until the reply
    // arrives.
    for (int i = 0; i < 10 && !reply; ++i) QCoreApplication::processEvents();

    EXPECT_EQ(atHost, (ByteBuffer{1, 2, 3}));
    EXPECT_EQ(reply, ByteBuffer{42});
}

TEST_F(EngineTest, ShutdownLetsTheApplicationReleaseBeforeItsWindowsGo) {
    auto engine = makeEngine(TEST_MODULE_DIR);
    ASSERT_TRUE(engine->run());
    QCoreApplication::processEvents();
    EngineContext* context = module.lastContext();
    const int shutdownsBefore = module.shutdownCalls();

    auto window = context->windows->createWindow({.width = 8, .height = 8, .title = "Kept"}, {});
    bool windowOpenAtShutdown = false;
    // Wraps the module's own onShutdown so its counter still advances, and records whether the
    // window was still open when shutdown began.
    context->onShutdown = [&, previous = context->onShutdown] {
        windowOpenAtShutdown = !window->isDestroyed();
        previous();
    };
    // Destroying the engine calls onShutdown first and only then destroys the windows.
    engine.reset();

    EXPECT_TRUE(windowOpenAtShutdown);
    EXPECT_TRUE(window->isDestroyed());
    EXPECT_EQ(module.shutdownCalls(), shutdownsBefore + 1);
}

TEST_F(EngineTest, AnEntryThatThrowsEndsTheLoopWithAFailureCode) {
    const auto engine = makeEngine(TEST_MODULE_DIR, {"throw"});
    ASSERT_TRUE(engine->run());
    ::testing::internal::CaptureStderr();
    // The entry throws instead of requesting an exit, so exec() ends with 1 and prints the
    // exception's message.
    EXPECT_EQ(engine->exec(), 1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("the test module refused to start"));
}

TEST_F(EngineTest, ARelativeDataFolderIsTakenBesideTheExecutable) {
    const auto engine = makeEngine("data");
    // The relative "data" is resolved against the executable's folder, not the working directory.
    EXPECT_EQ(engine->dataDirectory(),
              std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "data");
}

TEST_F(EngineTest, RunFailsWithTheReasonWhenTheModuleCannotBeHad) {
    QTemporaryDir notALibrary;
    ASSERT_TRUE(notALibrary.isValid());
    const std::filesystem::path bogus = notALibrary.path().toStdString();
    // A text file under the module's file name, so loading finds a file but not a library.
    std::ofstream(bogus / kAppModuleFileName) << "not a shared library";

    struct Case {
        const char* what;
        std::filesystem::path dataDirectory;
        const char* reason;
    };
    // The first two cases fail in loading; the third loads but lacks the entry, and its message
    // names the missing symbol.
    const Case cases[] = {
        {"no data folder", bogus / "missing", "Could not load"},
        {"a file that is no library", bogus, "Could not load"},
        {"a module without the entry", TEST_MODULE_WITHOUT_ENTRY_DIR, kAppEntrySymbol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto engine = makeEngine(c.dataDirectory);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(engine->run());
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(errors, HasSubstr(c.reason));
        // Every failure message also names the data directory it looked in.
        EXPECT_THAT(errors, HasSubstr(c.dataDirectory.string()));
    }
}

}  // namespace
}  // namespace quorvel::engine
