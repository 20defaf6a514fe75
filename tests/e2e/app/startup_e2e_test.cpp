// The application's start on a private virtual X server with two displays, watched
// from before it starts: what the user sees of each window, from its first map on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>
#include <memory>
#include <ostream>
#include <string>

#include "e2e_support.h"
#include "map_recorder.h"
#include "quorvel_process.h"
#include "x_rig.h"

// What a failure shows of a geometry.
inline void PrintTo(const XRig::Geometry& geometry, std::ostream* out) {
    *out << "(" << geometry.x << ", " << geometry.y << ", " << geometry.width << "x"
         << geometry.height << ")";
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Geometry = MapRecorder::Geometry;

// Watches the screen for a while after the last window was shown: a later jump
// would come by then.
constexpr int kSettleMs = 1500;

void watchFor(MapRecorder& recorder, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        recorder.poll();
        QThread::msleep(20);
    }
    recorder.poll();
}

TEST(StartupEndToEnd, EveryWindowIsFirstShownAtItsFinalPlaceAndSize) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server for this test";
    XRig rig;
    if (!rig.started() || !rig.hasTwoDisplays()) {
        GTEST_SKIP() << "the rig could not start Xorg with two displays: " << rig.startOutput();
    }
    MapRecorder recorder(rig.display().toStdString());
    ASSERT_TRUE(recorder.valid());

    e2e::QuorvelProcess quorvel(rig.environment());
    // The toolbar after its first sizing, each overlay after its start-up.
    ASSERT_TRUE(quorvel.waitForOutput("[WindowManagerService] Showed window", 3))
        << quorvel.output() << quorvel.errors();
    watchFor(recorder, kSettleMs);

    const std::vector<Geometry> toolbar = recorder.shownGeometries("Quorvel Toolbar");
    ASSERT_EQ(toolbar.size(), 1u) << "the toolbar moved or changed size while shown: "
                                  << ::testing::PrintToString(toolbar);
    const Geometry& shown = toolbar.front();
    EXPECT_GT(shown.width, 32) << "shown before it was sized to its buttons";
    // Centred in the first display's work area, which the rig's displays fill.
    EXPECT_EQ(shown.x, (1920 - shown.width) / 2);
    EXPECT_EQ(shown.y, (1080 - shown.height) / 2);

    EXPECT_THAT(recorder.shownGeometries("Secondary Window (Display 1)"),
                ElementsAre(Geometry{0, 0, 1920, 1080}));
    EXPECT_THAT(recorder.shownGeometries("Secondary Window (Display 2)"),
                ElementsAre(Geometry{1920, 0, 1024, 768}));
    // The centre, effect and show steps of the toolbar's start all succeed.
    EXPECT_THAT(quorvel.output(), Not(HasSubstr("Failed to")));
}

// A second Quorvel on the same display finds the hotkeys held by the first: it
// says so once and runs on without them, and the first keeps them.
TEST(StartupEndToEnd, ASecondInstanceSaysOnceThatAnotherProgramHoldsTheHotkeys) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server for this test";
    XRig rig;
    if (!rig.started()) GTEST_SKIP() << "the rig could not start: " << rig.startOutput();
    const std::string shown = "[WindowManagerService] Showed window";
    e2e::QuorvelProcess first(rig.environment());
    ASSERT_TRUE(first.waitForOutput(shown, 2)) << first.output() << first.errors();

    e2e::QuorvelProcess second(rig.environment());
    ASSERT_TRUE(second.waitForOutput(shown, 2)) << second.output() << second.errors();

    const std::string notice =
        "[ToolbarWindow] System-wide hotkeys unavailable: Ctrl+Alt+Shift+1, 2, 3, 4, 5 are held "
        "by another program";
    EXPECT_EQ(e2e::occurrences(second.output(), notice), 1u) << second.output();
    EXPECT_THAT(first.output(), Not(HasSubstr("hotkeys unavailable"))) << first.output();
}

// After the X server was killed under the running program, as a crash or a
// dropped remote session does: one message of the program's own, an exit code
// that is no crash, and neither Qt's nor Xlib's own end of the process.
void expectTheProgramEndedOnceWithItsOwnMessage(e2e::QuorvelProcess& quorvel, const XRig& rig) {
    EXPECT_EQ(quorvel.waitForExit(), 1) << quorvel.output() << quorvel.errors();
    const std::string errors = quorvel.errors();
    const std::string message = "Quorvel lost its X11 display " + rig.display().toStdString() +
                                " (the X server ended or the connection to it broke); quitting.";
    EXPECT_EQ(e2e::occurrences(errors, message), 1u) << errors;
    EXPECT_THAT(errors, Not(HasSubstr("X connection to"))) << "Xlib's own end of the process";
    EXPECT_THAT(errors, Not(HasSubstr("The X11 connection broke"))) << "Qt's own end";
}

TEST(StartupEndToEnd, LosingTheXServerEndsTheProgramOnceWithItsOwnMessage) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server for this test";
    XRig rig;
    if (!rig.started()) GTEST_SKIP() << "the rig could not start: " << rig.startOutput();
    e2e::QuorvelProcess quorvel(rig.environment());
    ASSERT_TRUE(quorvel.waitForOutput("[Main] Screenrostering initialized"))
        << quorvel.output() << quorvel.errors();

    rig.killServer();
    expectTheProgramEndedOnceWithItsOwnMessage(quorvel, rig);
}

// A connection that meets the loss before anything watches it, as one does that
// Xlib is still opening when the server goes, played by a host with one more
// connection that nothing watches, read on a worker thread or on the UI thread.
class UnwatchedConnectionEndToEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(UnwatchedConnectionEndToEnd, LosingTheXServerEndsTheProgramOnceWithItsOwnMessage) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server for this test";
    XRig rig;
    if (!rig.started()) GTEST_SKIP() << "the rig could not start: " << rig.startOutput();
    QProcessEnvironment environment = rig.environment();
    environment.insert("QUORVEL_UNWATCHED_CONNECTION", GetParam());
    e2e::QuorvelProcess quorvel(environment, "QuorvelUnwatchedConnection");
    ASSERT_TRUE(quorvel.waitForOutput("[UnwatchedConnection] Open on"))
        << quorvel.output() << quorvel.errors();

    rig.killServer();
    expectTheProgramEndedOnceWithItsOwnMessage(quorvel, rig);
}

INSTANTIATE_TEST_SUITE_P(OnEitherThread, UnwatchedConnectionEndToEnd,
                         ::testing::Values("worker", "ui"),
                         [](const auto& test) { return std::string(test.param); });

TEST(StartupEndToEnd, AScreenTheServerDoesNotHaveIsRefusedWithTheProgramsOwnMessage) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server for this test";
    XRig rig;
    if (!rig.started()) GTEST_SKIP() << "the rig could not start: " << rig.startOutput();
    QProcessEnvironment environment = rig.environment();
    const QString display = rig.display() + ".5";
    environment.insert("DISPLAY", display);
    e2e::QuorvelProcess quorvel(environment);

    EXPECT_EQ(quorvel.waitForExit(), 1) << quorvel.output();
    EXPECT_THAT(quorvel.errors(),
                HasSubstr("Quorvel needs an X11 display: '" + display.toStdString() +
                          "' names screen 5, which its X server does not have"));
}

}  // namespace
