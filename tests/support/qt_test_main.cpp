// The main of the Qt test programs. The build picks the application class: a plain
// event loop, one with a GUI, or one with widgets.

#include "qt_test_main.h"

#if defined(QUORVEL_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(QUORVEL_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    return quorvel::testing::runTestsInApplication<TestApplication>(argc, argv);
}
