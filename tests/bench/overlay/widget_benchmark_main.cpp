// The main of the benchmarks that need widgets. The application lives on main's
// stack, so it is gone before the program's static objects, Qt's own among them,
// are torn down: a static application outlived them and crashed at exit.
#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
