#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "private_x_server.h"

// A private virtual X server with two displays, started through scripts/x-rig and
// stopped with it, and the X tools run against it.
class XRig {
  public:
    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Geometry&) const = default;
    };

    XRig() = default;
    // On one of the rig's desktops (scripts/x-rig start --desktop NAME --depth DEPTH).
    XRig(const std::string& desktop, int depth) : _server(desktop, depth) {}

    // False when no server came up; Xvfb has one display only.
    bool started() const { return _server.started(); }
    bool hasTwoDisplays() const { return _server.hasTwoDisplays(); }
    QString display() const { return QString::fromStdString(_server.display()); }
    const std::string& startOutput() const { return _server.startOutput(); }
    // The environment of a client of this server.
    QProcessEnvironment environment() const;

    bool setSecondDisplay(bool on) const { return _server.setSecondDisplay(on); }
    bool setCompositor(bool on) const { return _server.setCompositor(on); }
    void killServer() const { _server.killServer(); }
    // The ids of the windows whose name matches the pattern exactly.
    QStringList windowsNamed(const QString& title) const;
    std::optional<Geometry> geometry(const QString& windowId) const;
    // What xwininfo tells of a window (with `options` before the id); nothing for
    // no window, where xwininfo would grab the pointer and wait for a click.
    std::optional<QString> windowInfo(const QString& windowId,
                                      const QStringList& options = {}) const;
    void click(int x, int y) const;
    // Output and exit status of a tool run against this server.
    std::optional<QString> run(const QString& program, const QStringList& arguments) const;

  private:
    quorvel::testing::PrivateXServer _server;
};
