// Starts a rig of our own before the QApplication connects to it; without any X
// display the application runs offscreen and the tests skip.

#include <QApplication>
#include <cstdlib>
#include <optional>

#include "private_x_server.h"
#include "qt_test_main.h"

quorvel::testing::PrivateXServer* gRig = nullptr;

int main(int argc, char** argv) {
    std::optional<quorvel::testing::PrivateXServer> rig;
    if (std::getenv("DISPLAY") != nullptr) rig.emplace();
    const bool running = rig && rig->hasTwoDisplays();
    if (running) {
        gRig = &*rig;
        setenv("DISPLAY", rig->display().c_str(), 1);
    }
    qputenv("QT_QPA_PLATFORM", running ? "xcb" : "offscreen");
    return quorvel::testing::runTestsInApplication<QApplication>(argc, argv);
}
