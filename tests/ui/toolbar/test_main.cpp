// One QApplication for the whole program: the toolbar's widgets, the services' replies
// and their timers all run on its event loop.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
