#include "x_rig.h"

#include <QProcess>
#include <QRegularExpression>
#include <sstream>

namespace {

constexpr int kToolTimeoutMs = 20000;

// "export NAME=value" or "export NAME='value'".
QString exported(const std::string& lines, const std::string& name) {
    std::istringstream in(lines);
    const std::string prefix = "export " + name + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
        return QString::fromStdString(value);
    }
    return {};
}

}  // namespace

XRig::XRig() {
    QProcess start;
    start.start(QUORVEL_X_RIG, {"start"});
    if (!start.waitForFinished(60000) || start.exitCode() != 0) return;
    _output = start.readAllStandardOutput().toStdString();
    _display = exported(_output, "DISPLAY");
    _server = exported(_output, "QUORVEL_RIG_SERVER");
}

XRig::~XRig() {
    if (!started()) return;
    QProcess stop;
    QProcessEnvironment rigEnvironment = environment();
    rigEnvironment.insert("QUORVEL_RIG_PIDS", exported(_output, "QUORVEL_RIG_PIDS"));
    rigEnvironment.insert("QUORVEL_RIG_DIR", exported(_output, "QUORVEL_RIG_DIR"));
    stop.setProcessEnvironment(rigEnvironment);
    stop.start(QUORVEL_X_RIG, {"stop"});
    stop.waitForFinished(kToolTimeoutMs);
}

QProcessEnvironment XRig::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", _display);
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

bool XRig::setSecondDisplay(bool on) const {
    return run(QUORVEL_X_RIG, {"second-display", on ? "on" : "off"}).has_value();
}

QStringList XRig::windowsNamed(const QString& title) const {
    const auto ids =
        run("xdotool", {"search", "--name", "^" + QRegularExpression::escape(title) + "$"});
    return ids ? ids->split('\n', Qt::SkipEmptyParts) : QStringList{};
}

std::optional<XRig::Geometry> XRig::geometry(const QString& windowId) const {
    const auto info = run("xwininfo", {"-id", windowId});
    if (!info) return std::nullopt;
    const auto field = [&](const char* name) {
        const QRegularExpression pattern(QString(name) + ":\\s+(-?\\d+)");
        return pattern.match(*info).captured(1).toInt();
    };
    return Geometry{field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                    field("Height")};
}

void XRig::click(int x, int y) const {
    run("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(y), "click", "1"});
}
