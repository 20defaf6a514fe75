// The executable: the engine with the module in "data" beside it, the window
// manager and the UI loop. Standard output and error are used as they are.

#include "host/host_run.h"

int main(int argc, char** argv) {
    return quorvel::host::runHost(argc, argv);
}
