// A program that records a region of the screen until its recording ends by itself,
// then finishes it: what becomes of the recording when this program is killed, or
// when its X server goes away, is what the tests look at.
//   record_until_ended OUTPUT.mp4
// Prints "recording" once the recording runs, and at its end the reason, whether
// the library can be used again to stop it, and the result of the stop.
#include <chrono>
#include <cstdio>
#include <thread>

#include "screengrab.h"

int main(int argc, char** argv) {
    if (argc != 2 || capture_init() != 0) return 2;
    if (capture_start_recording(0, 0, 320, 240, argv[1], nullptr, 0) != 1) {
        std::printf("not started: %s\n", capture_get_error());
        return 2;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    while (capture_recording_state() == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("ended: %s\n", capture_get_error());
    // As the application stops it: from a fresh use of the library.
    std::printf("init: %d\n", capture_init());
    const int stopped = capture_stop_recording();
    const char* why = capture_get_error();
    std::printf("stopped: %d (%s)\n", stopped, why ? why : "");
    return 0;
}
