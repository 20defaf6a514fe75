#pragma once

#include <QApplication>

namespace quorvel::testing {

// Widgets and fonts need one application object for the whole test program.
inline void ensureQtApp() {
    static int argc = 1;
    static char name[] = "painter_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

}  // namespace quorvel::testing
