// Starts a rig of our own before the QApplication connects to it; without any X
// display the application runs offscreen and the tests skip.

#include <gtest/gtest.h>

#include <QApplication>

#include "x11_rig.h"

quorvel::host::X11Rig* gRig = nullptr;

int main(int argc, char** argv) {
    quorvel::host::X11Rig rig;
    gRig = &rig;
    qputenv("QT_QPA_PLATFORM", rig.running() ? "xcb" : "offscreen");
    int result = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
