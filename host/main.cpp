// The executable: the engine with the module in "data" beside it, the window
// manager and the UI loop. Standard output and error are used as they are.

#include "host/host_run.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Large buffers (screenshots, their PNG, the drawing's pictures) are mapped
    // and given back to the system when freed. By default the C library raises
    // this threshold after the first such buffer is freed and then keeps them in
    // its heaps, so each screenshot left its memory behind.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    return quorvel::host::runHost(argc, argv);
}
