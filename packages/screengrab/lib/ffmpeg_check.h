#pragma once

#include <QCoroTask>

namespace quorvel {

// Whether the program "ffmpeg" runs ("ffmpeg -version" through the program search
// exits with code 0), which the recordings need.
class FfmpegCheck {
  public:
    static constexpr char kDownloadAddress[] = "https://ffmpeg.org/download.html";

    // Waits without blocking the calling thread's event loop.
    static QCoro::Task<bool> isAvailable();
    // Blocks until the program has exited; raises CaptureException with the
    // installation hint when it cannot be started or fails.
    static void require();
};

}  // namespace quorvel
