#pragma once

#include <QCoroTask>
#include <QFuture>

namespace quorvel {

// Whether the program "ffmpeg" runs ("ffmpeg -version" through the program search
// exits with code 0), which the recordings need. A program that passed is not run
// again while the same file stands where the program search finds it: its start
// takes a good part of a second, which a recording's start cannot spare.
class FfmpegCheck {
  public:
    static constexpr char kDownloadAddress[] = "https://ffmpeg.org/download.html";

    // Waits without blocking the calling thread's event loop.
    static QCoro::Task<bool> isAvailable();
    // Blocks until the program has exited; raises CaptureException with the
    // installation hint when it cannot be started or fails.
    static void require();
    // Runs the check on a worker thread now, so that the first recording finds
    // its answer; returns at once with the answer to come.
    static QFuture<bool> prepare();
};

}  // namespace quorvel
