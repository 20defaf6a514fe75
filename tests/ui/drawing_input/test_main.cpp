// One QApplication for the whole program: the overlays are widgets, and the host's
// replies, queued events and timers all run on its event loop.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
