#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace quorvel::host {

// The output of a shell command.
inline std::string runCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// A virtual X server of our own with two displays, started only where an X
// display exists at all (elsewhere the tests skip).
class X11Rig {
  public:
    X11Rig() {
        if (std::getenv("DISPLAY") == nullptr) return;
        char path[] = "/tmp/quorvel-hostwm-rig.XXXXXX";
        const int file = mkstemp(path);
        if (file < 0) return;
        close(file);
        _envFile = path;
        runCommand(std::string(QUORVEL_X_RIG) + " start > " + _envFile);
        const std::string display = _value("DISPLAY");
        if (display.empty() || _value("QUORVEL_RIG_SERVER") != "xorg") return;
        setenv("DISPLAY", display.c_str(), 1);
        _running = true;
    }
    ~X11Rig() {
        if (_envFile.empty()) return;
        runCommand(std::string(QUORVEL_X_RIG) + " stop " + _envFile + " 2>&1");
        std::remove(_envFile.c_str());
    }
    X11Rig(const X11Rig&) = delete;
    X11Rig& operator=(const X11Rig&) = delete;

    // Xorg with the dummy driver and two displays is running.
    bool running() const { return _running; }
    static void secondDisplay(bool on) {
        runCommand(std::string(QUORVEL_X_RIG) + " second-display " + (on ? "on" : "off") + " 2>&1");
    }

  private:
    std::string _value(const std::string& name) const {
        return runCommand(". " + _envFile + " && printf %s \"$" + name + "\"");
    }

    std::string _envFile;
    bool _running = false;
};

}  // namespace quorvel::host
