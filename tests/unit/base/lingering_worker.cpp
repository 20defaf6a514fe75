// A library whose thread outlives its handle: it waits for a byte on one pipe,
// then answers on another, running its own code after the handle has closed.
#include <unistd.h>

#include <thread>

extern "C" __attribute__((visibility("default"))) void start_lingering_worker(int request,
                                                                              int answer) {
    std::thread([request, answer] {
        char byte = 0;
        if (read(request, &byte, 1) == 1) {
            byte = static_cast<char>(byte + 1);
            [[maybe_unused]] const ssize_t written = write(answer, &byte, 1);
        }
    }).detach();
}
