#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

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

    XRig();
    ~XRig();
    XRig(const XRig&) = delete;
    XRig& operator=(const XRig&) = delete;

    // False when no server came up; Xvfb has one display only.
    bool started() const { return !_display.isEmpty(); }
    bool hasTwoDisplays() const { return _server == "xorg"; }
    const QString& display() const { return _display; }
    const std::string& startOutput() const { return _output; }
    // The environment of a client of this server.
    QProcessEnvironment environment() const;

    bool setSecondDisplay(bool on) const;
    // The ids of the windows whose name matches the pattern exactly.
    QStringList windowsNamed(const QString& title) const;
    std::optional<Geometry> geometry(const QString& windowId) const;
    void click(int x, int y) const;
    // Output and exit status of a tool run against this server.
    std::optional<QString> run(const QString& program, const QStringList& arguments) const;

  private:
    std::string _output;
    QString _display;
    QString _server;
};
