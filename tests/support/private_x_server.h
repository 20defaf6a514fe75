#pragma once

#include <string>

namespace quorvel::testing {

// The standard output of a shell command.
std::string runCommand(const std::string& command);

// A virtual X server of the test's own, started through scripts/x-rig (Xorg with
// the dummy driver and two displays, else Xvfb with one) and stopped when this
// object goes, so that switching displays never disturbs other tests.
class PrivateXServer {
  public:
    // `desktop`: a reparenting window manager and a compositor that draws through
    // the composite overlay window, as users have them; `unsupported`: a server
    // without the Composite extension.
    enum class Compositor { running, absent, desktop, unsupported };

    explicit PrivateXServer(Compositor compositor = Compositor::running, int depth = 24);
    // With one of the rig's desktops: none, openbox, xfwm4, i3, metacity, kwin, mutter.
    explicit PrivateXServer(const std::string& desktop, int depth = 24);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // False when no server came up.
    bool started() const { return !_display.empty(); }
    // Xorg with the dummy driver runs; Xvfb has one display only.
    bool hasTwoDisplays() const { return _server == "xorg"; }
    const std::string& display() const { return _display; }
    // What the rig printed when it started, for failure messages.
    const std::string& startOutput() const { return _output; }

    // The standard output of a shell command run against this server.
    std::string run(const std::string& command) const;
    // Switches the rig's second display; true when the rig says it did.
    bool setSecondDisplay(bool on) const;
    // Stops or restarts the rig's own compositing manager; true when the rig says it did.
    bool setCompositor(bool on) const;
    // Kills the X server as a crash would; its clients lose their connections.
    void killServer() const;

  private:
    void _start(const std::string& options);
    std::string _exported(const std::string& name) const;

    std::string _envFile;
    std::string _output;
    std::string _display;
    std::string _server;
};

}  // namespace quorvel::testing
