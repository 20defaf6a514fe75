#include "frame_canvas.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>
#include <memory>

#include "thread_error.h"

namespace screengrab {
namespace {

constexpr int kDepth = 32;

// A shared-memory segment of this thread that the server draws frames into. It
// is marked for removal as soon as a server has attached it, so it never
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
            _info = {};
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
    std::unique_ptr<XImage, ImageDeleter> copy;  // without shared memory
    CaptureFrame frame{};
};

thread_local ThreadFrame tl_frame;

bool sharedPixmaps(Display* display) {
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    return XShmQueryVersion(display, &major, &minor, &pixmaps) && pixmaps &&
           XShmPixmapFormat(display) == ZPixmap;
}

}  // namespace

FrameCanvas::FrameCanvas(XConnection& connection, int width, int height)
    : _connection(connection), _width(width), _height(height) {
    Display* display = connection.display();
    const XRenderPictFormat* format = XRenderFindStandardFormat(display, PictStandardARGB32);
    if (!format) {
        setError("The X server offers no 32-bit pictures");
        return;
    }
    if (!createShared()) {
        _pixmap = XCreatePixmap(display, DefaultRootWindow(display), width, height, kDepth);
    }
    _picture = XRenderCreatePicture(display, _pixmap, format, 0, nullptr);
}

FrameCanvas::~FrameCanvas() {
    Display* display = _connection.display();
    if (_picture) XRenderFreePicture(display, _picture);
    if (_pixmap) XFreePixmap(display, _pixmap);
    // The connection outlives the canvas: the server lets the memory go now.
    if (_segment) XShmDetach(display, _segment);
}

// A server on another machine cannot attach the memory; the copy serves then.
bool FrameCanvas::createShared() {
    Display* display = _connection.display();
    if (!sharedPixmaps(display)) return false;
    XShmSegmentInfo* info =
        tl_frame.segment.reserve(static_cast<std::size_t>(_width) * _height * 4);
    if (!info) return false;
    if (!XShmAttach(display, info) || !_connection.sync()) {
        _connection.forgetFailure();
        return false;
    }
    tl_frame.segment.attached();
    _segment = info;
    _pixmap = XShmCreatePixmap(display, DefaultRootWindow(display), info->shmaddr, info, _width,
                               _height, kDepth);
    tl_frame.copy.reset();
    tl_frame.frame = {reinterpret_cast<uint8_t*>(info->shmaddr), _width, _height, _width * 4};
    return true;
}

CaptureFrame* FrameCanvas::finish() {
    if (!_segment) return readCopy();
    if (!_connection.sync()) {
        setError("The server could not draw the capture: " + _connection.failure());
        return nullptr;
    }
    return &tl_frame.frame;
}

CaptureFrame* FrameCanvas::readCopy() {
    XImage* image =
        XGetImage(_connection.display(), _pixmap, 0, 0, _width, _height, AllPlanes, ZPixmap);
    if (!image || image->bits_per_pixel != 32) {
        if (image) XDestroyImage(image);
        setError(_connection.failed() ? "Reading the capture failed: " + _connection.failure()
                                      : "Reading the capture failed");
        return nullptr;
    }
    tl_frame.copy.reset(image);
    tl_frame.frame = {reinterpret_cast<uint8_t*>(image->data), _width, _height,
                      image->bytes_per_line};
    return &tl_frame.frame;
}

}  // namespace screengrab
