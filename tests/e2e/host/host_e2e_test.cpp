// Runs the bundle's executable as a user would and reads what it writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The bundle directory comes from the QUORVEL_BUNDLE_DIR macro; every process starts the
// executable named Quorvel inside it.
const std::filesystem::path kBundle = QUORVEL_BUNDLE_DIR;
// Bounds each wait for output and for exit, and the xdotool search.
constexpr int kTimeoutMs = 20000;

// The three lines the window manager prints while it sets up, shared by the runs with and without
// the module.
const char* const kWindowManagerLines[] = {
    "[WindowManager] Window control method channel created",
    "[WindowManager] Stylus event channel created",
    "[WindowManager] Cursorwatch event channel created",
};

// The lines of `output` that `lines` lists, in the order they appear; a line missing
// or out of order shows as a difference.
std::vector<std::string> linesInOrder(const std::string& output,
                                      const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    // Each search starts just past the previous match, so a line found only before an earlier one
    // is dropped: with output "B A" and lines {A, B}, A is found at 2, B is searched from 3 and
    // not found, and the result {A} differs from the list.
    std::size_t from = 0;
    for (const std::string& line : lines) {
        const std::size_t at = output.find(line, from);
        // A missing line is skipped rather than ending the search, so the comparison with the full
        // list shows which one is absent.
        if (at == std::string::npos) continue;
        found.push_back(line);
        from = at + line.size();
    }
    return found;
}

// Owns one run of the bundle's executable and keeps all it writes to standard output and standard
// error for later checks.
class QuorvelProcess {
  public:
    // Starts with the system environment plus QT_QPA_PLATFORM, so a test chooses the Qt platform
    // plugin, such as offscreen or xcb.
    QuorvelProcess(const std::filesystem::path& bundle, const QString& platform,
                   const QStringList& arguments = {})
        : QuorvelProcess(bundle, withPlatform(platform), arguments) {}

    QuorvelProcess(const std::filesystem::path& bundle, const QProcessEnvironment& environment,
                   const QStringList& arguments = {}) {
        _process.setProcessEnvironment(environment);
        // A start that fails shows later as output that never comes or as an exit code of -1.
        _process.start(QString::fromStdString((bundle / "Quorvel").string()), arguments);
    }

    static QProcessEnvironment withPlatform(const QString& platform) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", platform);
        return environment;
    }

    ~QuorvelProcess() {
        // A process still running is killed, not asked to quit, and reaped before QProcess is
        // destroyed, so a failed test leaves nothing behind.
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    bool waitForOutput(const std::string& text) {
        QDeadlineTimer deadline(kTimeoutMs);
        while (_stdout.find(text) == std::string::npos && !deadline.hasExpired()) {
            // waitForReadyRead answers false both after a quiet 100 ms and once the process has
            // ended; only the second stops the loop early.
            if (!_process.waitForReadyRead(100) && _process.state() == QProcess::NotRunning) {
                break;
            }
            _drain();
        }
        // The last drain keeps output that came with the exit, so a line printed just before the
        // process ended still counts.
        _drain();
        return _stdout.find(text) != std::string::npos;
    }

    // Asks it to quit as the desktop would at log-out; returns its exit code, or -1
    // when it crashed or did not end in time.
    int terminateAndWait() {
        // On Unix QProcess::terminate sends SIGTERM.
        _process.terminate();
        return waitForExit();
    }

    int waitForExit() {
        // Draining after the wait keeps output written up to the exit; a timeout and a crash both
        // answer -1.
        const bool ended = _process.waitForFinished(kTimeoutMs);
        _drain();
        if (!ended || _process.exitStatus() != QProcess::NormalExit) return -1;
        return _process.exitCode();
    }

    const std::string& standardOutput() const { return _stdout; }
    const std::string& standardError() const { return _stderr; }

  private:
    // Both strings only grow; every wait drains, so nothing already read by QProcess is lost.
    void _drain() {
        _stdout += _process.readAllStandardOutput().toStdString();
        _stderr += _process.readAllStandardError().toStdString();
    }

    QProcess _process;
    std::string _stdout;
    std::string _stderr;
};

TEST(HostEndToEnd, StartsTheModuleAfterTheWindowManagerAndShutsDownCleanly) {
    QuorvelProcess quorvel(kBundle, "offscreen", {"--first", "zw\u00F6lf"});
    // Terminating only after this line makes the test cover shutdown of a fully started process.
    ASSERT_TRUE(quorvel.waitForOutput("[Main] Window manager initialized with"))
        << quorvel.standardError();
    EXPECT_EQ(quorvel.terminateAndWait(), 0) << quorvel.standardError();

    const std::vector<std::string> expected = {
        kWindowManagerLines[0],
        kWindowManagerLines[1],
        kWindowManagerLines[2],
        "[Main] Found ",
        "[Main] Window manager initialized with",
        "[WindowManager] Cleaning up...",
        "[WindowManager] Cleanup completed",
    };
    // Equality means each expected line appears and in this order; "[Main] Found " is a prefix,
    // matched wherever its line continues.
    EXPECT_EQ(linesInOrder(quorvel.standardOutput(), expected), expected)
        << quorvel.standardOutput();
    EXPECT_THAT(quorvel.standardError(), Not(HasSubstr("Failed")));
}

TEST(HostEndToEnd, WithoutTheModuleItSaysSoAndEndsWithAFailureCode) {
    // The module is removed from a copy in a temporary directory, deleted with the QTemporaryDir,
    // so the real bundle keeps it.
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    const std::filesystem::path bundle = copy.path().toStdString();
    std::filesystem::copy(kBundle, bundle, std::filesystem::copy_options::recursive);
    // remove answers false when the file was absent, so a bundle laid out differently fails here
    // instead of passing for the wrong reason.
    ASSERT_TRUE(std::filesystem::remove(bundle / "data" / "libapp.so"));

    QuorvelProcess quorvel(bundle, "offscreen");
    // No terminate: the process must end by itself, with code 1.
    EXPECT_EQ(quorvel.waitForExit(), 1);

    EXPECT_THAT(quorvel.standardError(), HasSubstr("Failed to start engine.\n"));
    // The window manager is still set up and cleaned up; no module code ran.
    const std::vector<std::string> expected = {
        kWindowManagerLines[0], kWindowManagerLines[1], kWindowManagerLines[2],
        "[WindowManager] Cleaning up...", "[WindowManager] Cleanup completed"};
    EXPECT_EQ(linesInOrder(quorvel.standardOutput(), expected), expected);
    EXPECT_THAT(quorvel.standardOutput(), Not(HasSubstr("[Main]")));
}

TEST(HostEndToEnd, WithoutAReachableXDisplayItSaysSoAndEndsWithAFailureCode) {
    const std::string advice = ". Set DISPLAY, or use scripts/run.sh to start virtual displays.\n";
    const struct {
        const char* display;  // null: unset
        std::string message;
    } cases[] = {
        {":999", "Quorvel needs an X11 display: cannot open ':999'" + advice},
        {nullptr, "Quorvel needs an X11 display: DISPLAY is not set" + advice},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With QT_QPA_PLATFORM and WAYLAND_DISPLAY removed, only DISPLAY, set or unset per case,
        // decides what the executable reports.
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
            environment.remove(name);
        }
        if (c.display) environment.insert("DISPLAY", c.display);
        QuorvelProcess quorvel(kBundle, environment);
        // Ended by itself, not by a signal: no abort and no core dump.
        EXPECT_EQ(quorvel.waitForExit(), 1) << c.message;
        // Standard error is compared whole, and standard output must stay empty, so any other line
        // written before the exit fails the case.
        EXPECT_EQ(quorvel.standardError(), c.message);
        EXPECT_EQ(quorvel.standardOutput(), "");
    }
}

TEST(HostEndToEnd, OnAnXDisplayTheWindowHandleIsTheX11WindowId) {
    // Skipped rather than failed where no X display or no xdotool is available.
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        QStandardPaths::findExecutable("xdotool").isEmpty()) {
        GTEST_SKIP() << "needs an X display and xdotool";
    }
    QuorvelProcess quorvel(kBundle, "xcb");
    // The toolbar is the first window the module creates.
    const std::string marker = "[WindowManager] Intercepting window creation for HWND: 0x";
    ASSERT_TRUE(quorvel.waitForOutput(marker)) << quorvel.standardError();
    const std::string& output = quorvel.standardOutput();
    // The handle is the hexadecimal text after the marker up to the end of its line: "...HWND:
    // 0x4a00007" leaves "4a00007", which std::stoul reads in base 16 as 77594631.
    const std::size_t at = output.find(marker) + marker.size();
    const unsigned long handle =
        std::stoul(output.substr(at, output.find('\n', at) - at), nullptr, 16);

    QProcess search;
    search.start("xdotool", {"search", "--name", "^Quorvel Toolbar$"});
    ASSERT_TRUE(search.waitForFinished(kTimeoutMs));
    const QStringList ids =
        QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // xdotool prints ids in decimal, so the handle is turned back to base-10 text before the
    // lookup.
    EXPECT_TRUE(ids.contains(QString::number(handle))) << ids.join(' ').toStdString();

    EXPECT_EQ(quorvel.terminateAndWait(), 0) << quorvel.standardError();
}

}  // namespace
