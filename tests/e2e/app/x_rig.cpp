/*
 * Runs xdotool and xwininfo as child processes against the rig's server and reads their text
 * output as window ids, geometry and clicks. Every tool goes through run, which passes the system
 * environment with DISPLAY set to this server, waits up to kToolTimeoutMs and returns standard
 * output only after a normal exit with code zero.
 */
#include "x_rig.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

constexpr int kToolTimeoutMs = 20000;

}  // namespace

QProcessEnvironment XRig::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display());
    return environment;
}

std::optional<QString> XRig::run(const QString& program, const QStringList& arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(program, arguments);
    if (!tool.waitForFinished(kToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QStringList XRig::windowsNamed(const QString& title) const {
    // The title is escaped and anchored at both ends, so it matches only windows with exactly that
    // name, even when it holds regex characters.
    const auto ids =
        run("xdotool", {"search", "--name", "^" + QRegularExpression::escape(title) + "$"});
    return ids ? ids->split('\n', Qt::SkipEmptyParts) : QStringList{};
}

std::optional<XRig::Geometry> XRig::geometry(const QString& windowId) const {
    const auto info = windowInfo(windowId);
    if (!info) return std::nullopt;
    const auto field = [&](const char* name) {
        const QRegularExpression pattern(QString(name) + ":\\s+(-?\\d+)");
        // A field absent from the output captures nothing, and the empty text reads as 0.
        return pattern.match(*info).captured(1).toInt();
    };
    return Geometry{field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                    field("Height")};
}

std::optional<QString> XRig::windowInfo(const QString& windowId, const QStringList& options) const {
    if (windowId.isEmpty()) return std::nullopt;
    return run("xwininfo", options + QStringList{"-id", windowId});
}

void XRig::click(int x, int y) const {
    run("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(y), "click", "1"});
}
