/*
 * Starts, drives and stops a private X server through the rig script named by QUORVEL_X_RIG,
 * running each step as a shell command through popen. _start has the rig print into a new
 * temporary file, keeps that text, and reads DISPLAY and the server kind from its export lines;
 * killServer and setCompositor later read other exported values from the same text. The destructor
 * passes that file back to the rig's stop command and then deletes it, and it does nothing when no
 * file was made.
 */
#include "private_x_server.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quorvel::testing {

// Reads the pipe in pieces of up to 255 characters until end of file and joins them; a failed
// popen gives an empty string, and standard error reaches the result only when the command
// redirects it.
std::string runCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) output += buffer.data();
        pclose(pipe);
    }
    return output;
}

PrivateXServer::PrivateXServer(Compositor compositor, int depth) {
    // Compositor::running adds no option, so only the depth is passed for it.
    const char* option = compositor == Compositor::absent        ? " --no-compositor"
                         : compositor == Compositor::desktop     ? " --desktop openbox"
                         : compositor == Compositor::unsupported ? " --no-composite"
                                                                 : "";
    _start(option + std::string(" --depth ") + std::to_string(depth));
}

PrivateXServer::PrivateXServer(const std::string& desktop, int depth) {
    _start(" --desktop " + desktop + " --depth " + std::to_string(depth));
}

void PrivateXServer::_start(const std::string& options) {
    std::string path = "/tmp/quorvel-test-rig.XXXXXX";
    // mkstemp fills in the XXXXXX in place and creates the file; on failure _envFile stays empty,
    // so display() is empty, started() is false and the destructor does nothing.
    const int file = mkstemp(path.data());
    if (file < 0) return;
    close(file);
    _envFile = path;
    runCommand(std::string(QUORVEL_X_RIG) + " start" + options + " > " + _envFile);
    std::ifstream in(_envFile);
    _output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    _display = _exported("DISPLAY");
    _server = _exported("QUORVEL_RIG_SERVER");
}

PrivateXServer::~PrivateXServer() {
    if (_envFile.empty()) return;
    runCommand(std::string(QUORVEL_X_RIG) + " stop " + _envFile + " 2>&1");
    std::remove(_envFile.c_str());
}

std::string PrivateXServer::run(const std::string& command) const {
    return runCommand("DISPLAY=" + _display + " " + command);
}

bool PrivateXServer::setSecondDisplay(bool on) const {
    // The rig's own output is discarded and "switched" is echoed only when it exits with 0, so
    // comparing with "switched\n" turns the exit status into a bool.
    return run(std::string(QUORVEL_X_RIG) + " second-display " + (on ? "on" : "off") +
               " >/dev/null 2>&1 && echo switched") == "switched\n";
}

bool PrivateXServer::setCompositor(bool on) const {
    return run("QUORVEL_RIG_DIR='" + _exported("QUORVEL_RIG_DIR") + "' " + QUORVEL_X_RIG +
               " compositor " + (on ? "on" : "off") + " >/dev/null 2>&1 && echo switched") ==
           "switched\n";
}

void PrivateXServer::killServer() const {
    // The rig lists the server's process first.
    const std::string pids = _exported("QUORVEL_RIG_PIDS");
    // With a single pid, find returns npos and substr keeps the whole string.
    runCommand("kill -KILL " + pids.substr(0, pids.find(' ')) + " 2>&1");
}

// The value of an "export NAME=value" or "export NAME='value'" line of the rig.
std::string PrivateXServer::_exported(const std::string& name) const {
    std::istringstream in(_output);
    const std::string prefix = "export " + name + "=";
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 can only match at the start, so this is a starts-with test.
        if (line.rfind(prefix, 0) != 0) continue;
        std::string value = line.substr(prefix.size());
        // A quoted value loses its first and last character: export A='x y' gives x y.
        if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace quorvel::testing
