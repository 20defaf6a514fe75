#include "frame_reader.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>
#include <memory>
#include <string>

#include "thread_error.h"

namespace screengrab {
namespace {

constexpr int kFrameDepth = 32;

// A shared-memory segment of this thread that the server writes frames into.
// It is marked for removal as soon as a server has attached it, so it never
// outlives the process; Linux lets later connections attach it all the same.
class SharedSegment {
  public:
    ~SharedSegment() { release(); }

    // Memory of at least `size` bytes, or null when shared memory is unavailable.
    XShmSegmentInfo* reserve(std::size_t size) {
        if (_info.shmaddr && _size >= size) return &_info;
        release();
        _info.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (_info.shmid < 0) return nullptr;
        void* address = shmat(_info.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(_info.shmid, IPC_RMID, nullptr);
            return nullptr;
        }
        _info.shmaddr = static_cast<char*>(address);
        _info.readOnly = False;
        _size = size;
        _removalPending = true;
        return &_info;
    }

    // Once one server holds it, the segment can be marked for removal.
    void attached() {
        if (!_removalPending) return;
        shmctl(_info.shmid, IPC_RMID, nullptr);
        _removalPending = false;
    }

  private:
    void release() {
        if (!_info.shmaddr) return;
        if (_removalPending) shmctl(_info.shmid, IPC_RMID, nullptr);
        shmdt(_info.shmaddr);
        _info = {};
        _size = 0;
        _removalPending = false;
    }

    XShmSegmentInfo _info{};
    std::size_t _size = 0;
    bool _removalPending = false;
};

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// What the thread's last frame points into.
struct ThreadFrame {
    SharedSegment segment;
    std::unique_ptr<XImage, ImageDeleter> copiedImage;  // without shared memory
    CaptureFrame frame{};
};

thread_local ThreadFrame tl_frame;

// An image header over shared memory; its pixels are not the image's to free.
struct SharedImage {
    XImage* image;
    ~SharedImage() {
        if (!image) return;
        image->data = nullptr;
        image->obdata = nullptr;
        XDestroyImage(image);
    }
};

CaptureFrame* readShared(XConnection& connection, Drawable source, int width, int height) {
    Display* display = connection.display();
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    XShmSegmentInfo* info = tl_frame.segment.reserve(size);
    if (!info) return nullptr;
    SharedImage shared{XShmCreateImage(display, nullptr, kFrameDepth, ZPixmap, info->shmaddr, info,
                                       width, height)};
    if (!shared.image || shared.image->bits_per_pixel != 32) return nullptr;
    // A server on another machine cannot attach; the copy through the socket serves.
    if (!XShmAttach(display, info) || !connection.sync()) {
        connection.forgetFailure();
        return nullptr;
    }
    tl_frame.segment.attached();
    const bool read = XShmGetImage(display, source, shared.image, 0, 0, AllPlanes);
    XShmDetach(display, info);
    if (!read) return nullptr;
    tl_frame.copiedImage.reset();
    tl_frame.frame = {reinterpret_cast<uint8_t*>(info->shmaddr), width, height,
                      shared.image->bytes_per_line};
    return &tl_frame.frame;
}

CaptureFrame* readCopied(XConnection& connection, Drawable source, int width, int height) {
    XImage* image =
        XGetImage(connection.display(), source, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image || image->bits_per_pixel != 32) {
        if (image) XDestroyImage(image);
        setError(connection.failed() ? "Reading the picture failed: " + connection.failure()
                                     : "Reading the picture failed");
        return nullptr;
    }
    tl_frame.copiedImage.reset(image);
    tl_frame.frame = {reinterpret_cast<uint8_t*>(image->data), width, height,
                      image->bytes_per_line};
    return &tl_frame.frame;
}

}  // namespace

CaptureFrame* readFrame(XConnection& connection, Drawable source, int width, int height) {
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    if (XShmQueryVersion(connection.display(), &major, &minor, &pixmaps)) {
        if (CaptureFrame* frame = readShared(connection, source, width, height)) return frame;
    }
    return readCopied(connection, source, width, height);
}

}  // namespace screengrab
