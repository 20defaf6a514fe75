// The hook on X11. Where the Win32 hook procedure runs on the UI thread during its
// message retrieval, X11 has no such hook: the RECORD extension copies every core
// pointer event of the server to a connection of our own, and a small reader
// thread feeds them into the same ring under the same spin lock. Positions are
// X root-window pixels, time stamps the server's milliseconds.
//
// The server keeps recorded events in a buffer of the recording context and
// writes that buffer out only when it next writes output to some client. A
// pointer event that no client selects would therefore wait, late or for ever,
// for unrelated traffic. So the control connection also selects the raw pointer
// events on the root window, which XI 2.1 delivers to every client that asks,
// whatever grabs are active. A raw event goes out before its pointer event is
// recorded, so it only tells the reader that input happened; the reader then
// makes a round trip on the control connection, which the server answers after
// it has handled that input, and the reply's output carries the recording along.
// Nothing but recorded data goes to the data connection: the server does not
// expect other output to the recording client and corrupts its memory on it.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/record.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "cursorwatch.h"
#include "mouse_hook.h"
#include "native_log.h"
#include "x_connection_loss.h"

namespace cursorwatch {
namespace {

// Core button numbers: 1 left, 2 middle, 3 right; 4 to 7 are wheel steps and
// higher numbers extra buttons, neither of which is queued.
struct RecordedEvent {
    mouse_event_t event;
    std::uint32_t time;
};

std::optional<RecordedEvent> mapRecordedEvent(const XRecordInterceptData& data) {
    if (data.data_len * 4 < sizeof(xEvent)) return std::nullopt;
    xEvent event;
    std::memcpy(&event, data.data, sizeof(event));
    const double x = event.u.keyButtonPointer.rootX;
    const double y = event.u.keyButtonPointer.rootY;
    const std::uint32_t time = event.u.keyButtonPointer.time;
    const int type = event.u.u.type & 0x7f;
    if (type == MotionNotify) return RecordedEvent{{x, y, MOUSE_EVENT_MOVE, 0}, time};
    if (type != ButtonPress && type != ButtonRelease) return std::nullopt;
    const std::int32_t eventType = type == ButtonPress ? MOUSE_EVENT_DOWN : MOUSE_EVENT_UP;
    switch (event.u.u.detail) {
        case Button1:
            return RecordedEvent{{x, y, eventType, MOUSE_BUTTON_LEFT}, time};
        case Button2:
            return RecordedEvent{{x, y, eventType, MOUSE_BUTTON_MIDDLE}, time};
        case Button3:
            return RecordedEvent{{x, y, eventType, MOUSE_BUTTON_RIGHT}, time};
        default:
            return std::nullopt;
    }
}

// How long start-up waits for the server to confirm that recording has begun.
constexpr int kStartTimeoutMs = 2000;
// The application polls the queue this often.
constexpr std::chrono::milliseconds kReadInterval{8};

// The recording, kept from the first start of tracking to dispose: a control
// connection that owns the RECORD context and rings on input, a data connection
// on which the server sends the recorded events while the context is enabled,
// and the reader thread of each enabled period. Stopping disables the context
// and starting enables it again, so tracking that stops and starts costs no new
// connection.
class Recording {
  public:
    // Null, after a line saying why, when there is no X server, no RECORD extension
    // or no XI 2.1.
    static std::unique_ptr<Recording> open();

    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording();

    // Starts recording and the reader; false when the server did not confirm it.
    bool enable();
    bool enabled() const { return _reader.joinable(); }
    // Asks the server to end the recording; it sends what it recorded so far and
    // then an end-of-data reply, which ends the reader.
    void disable();
    // Waits until the reader has queued everything recorded before disable().
    void finishDisable();

    const void* connection() const { return _control; }
    const void* context() const { return reinterpret_cast<const void*>(_context); }

  private:
    Recording(Display* control, Display* data, XRecordContext context)
        : _control(control),
          _data(data),
          _context(context),
          _controlLoss(control),
          _dataLoss(data) {}

    // The server has gone: nothing more will be recorded.
    bool _lost() const { return _controlLoss.lost() || _dataLoss.lost(); }

    void _selectRawPointerEvents(bool selected);
    // Which connections have something to read (or failed).
    struct Readable {
        bool control = true;
        bool data = true;
    };
    // Waits until either connection has something to read; false when the time
    // (-1: no limit) passed or a connection failed.
    bool _waitForInput(int timeoutMs, Readable& readable);
    // Hands the recorded data read so far to _onIntercepted.
    void _processRecordedData();
    // Drops the raw events that arrived and, when there were any, returns once
    // the server has written out what it recorded of that input. The connection
    // is read only when `readable`; Xlib's queue is looked at in any case.
    void _answerDoorbell(bool readable = true);
    void _read();
    // Returns at `time`, or at once when tracking is being stopped: the stop
    // waits for the reader.
    void _pauseUntil(std::chrono::steady_clock::time_point time);
    static void _onIntercepted(XPointer closure, XRecordInterceptData* data);

    Display* _control;
    // The reader and disable() share the control connection.
    std::mutex _controlLock;
    Display* _data;
    XRecordContext _context;
    x11::ConnectionLoss _controlLoss;
    x11::ConnectionLoss _dataLoss;
    std::thread _reader;
    bool _started = false;
    // False while start-up waits for the server on the calling thread, which holds
    // queue_lock: events seen then are dropped, as they arrived before start returned.
    bool _delivering = false;
    std::mutex _pauseLock;
    std::condition_variable _pauseEnded;
    bool _disabled = false;  // guarded by _pauseLock while the reader runs
    bool _ended = false;
};

// XI 2.1 is the first version that delivers raw events to every client.
bool offersRawEventsToAll(Display* display) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return false;
    int major = 2;
    int minor = 1;
    return XIQueryVersion(display, &major, &minor) == Success && (major > 2 || minor >= 1);
}

std::unique_ptr<Recording> Recording::open() {
    Display* control = XOpenDisplay(nullptr);
    nativeLog("X connection obtained: ", HandleText("Display", control));
    if (control == nullptr) return nullptr;
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        nativeLog("ERROR: the X server offers no RECORD extension");
        XCloseDisplay(control);
        return nullptr;
    }
    if (!offersRawEventsToAll(control)) {
        nativeLog("ERROR: the X server offers no XInput 2.1");
        XCloseDisplay(control);
        return nullptr;
    }
    Display* data = XOpenDisplay(nullptr);
    if (data == nullptr) {
        XCloseDisplay(control);
        return nullptr;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = ButtonPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control, False);  // the data connection may enable it only once it exists
    std::unique_ptr<Recording> recording(new Recording(control, data, context));
    if (context == 0) return nullptr;
    return recording;
}

Recording::~Recording() {
    if (enabled()) {
        disable();
        finishDisable();
    }
    // Closing a connection that the reader found broken would wait for ever; the
    // process that lost its server ends soon and takes the connections with it.
    if (_lost()) return;
    if (_context != 0) XRecordFreeContext(_control, _context);
    XCloseDisplay(_data);
    XCloseDisplay(_control);
}

void Recording::_selectRawPointerEvents(bool selected) {
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    if (selected) {
        XISetMask(bits.data(), XI_RawMotion);
        XISetMask(bits.data(), XI_RawButtonPress);
        XISetMask(bits.data(), XI_RawButtonRelease);
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(_control, DefaultRootWindow(_control), &mask, 1);
}

bool Recording::enable() {
    _started = false;
    _delivering = false;
    _disabled = false;
    _ended = false;
    _selectRawPointerEvents(true);
    XFlush(_control);
    if (!XRecordEnableContextAsync(_data, _context, &Recording::_onIntercepted,
                                   reinterpret_cast<XPointer>(this))) {
        return false;
    }
    // The server serves no other request on a connection that receives recorded
    // data, so its start-of-data reply is the sign that recording has begun.
    XFlush(_data);
    while (!_started) {
        Readable readable;
        if (!_waitForInput(kStartTimeoutMs, readable) || _lost()) return false;
        _answerDoorbell();
        _processRecordedData();
    }
    _delivering = true;
    _reader = std::thread(&Recording::_read, this);
    return true;
}

void Recording::disable() {
    {
        const std::lock_guard pause(_pauseLock);
        if (std::exchange(_disabled, true)) return;
    }
    _pauseEnded.notify_all();
    const std::lock_guard guard(_controlLock);
    // A request on a connection the reader found broken would wait for ever.
    if (_lost()) return;
    // Not read until the next start: raw events would pile up in the server.
    _selectRawPointerEvents(false);
    XRecordDisableContext(_control, _context);
    XFlush(_control);
}

void Recording::finishDisable() {
    if (!_reader.joinable()) return;
    _reader.join();
    if (!_lost()) XSync(_control, True);  // drops the raw events that came before the deselection
}

bool Recording::_waitForInput(int timeoutMs, Readable& readable) {
    std::array<pollfd, 2> connections{
        {{ConnectionNumber(_data), POLLIN, 0}, {ConnectionNumber(_control), POLLIN, 0}}};
    int ready;
    do {
        ready = poll(connections.data(), connections.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    readable.data = connections[0].revents != 0;
    readable.control = connections[1].revents != 0;
    return ready > 0;
}

void Recording::_processRecordedData() {
    XRecordProcessReplies(_data);
}

void Recording::_answerDoorbell(bool readable) {
    const std::lock_guard guard(_controlLock);
    if (!readable && XEventsQueued(_control, QueuedAlready) == 0) return;
    bool inputHappened = false;
    while (XPending(_control) > 0) {
        XEvent rawEvent;
        XNextEvent(_control, &rawEvent);
        inputHappened = true;
    }
    if (inputHappened) XSync(_control, False);
}

void Recording::_read() {
    // Starts with what Xlib may already have buffered. Afterwards a connection
    // is read only when it has something: each read that finds nothing costs a
    // system call for every pointer move. A moving mouse rings for every move;
    // reading no more often than the application polls the queue takes several
    // moves per wake-up of this thread and per doorbell round trip, and delays
    // none of them by more than one poll.
    Readable readable;
    do {
        const auto nextRead = std::chrono::steady_clock::now() + kReadInterval;
        _answerDoorbell(readable.control);
        if (readable.data) _processRecordedData();
        if (!_ended && !_lost()) _pauseUntil(nextRead);
    } while (!_ended && !_lost() && _waitForInput(-1, readable));
}

void Recording::_pauseUntil(std::chrono::steady_clock::time_point time) {
    std::unique_lock lock(_pauseLock);
    _pauseEnded.wait_until(lock, time, [this] { return _disabled; });
}

void Recording::_onIntercepted(XPointer closure, XRecordInterceptData* data) {
    auto* recording = reinterpret_cast<Recording*>(closure);
    if (data->category == XRecordStartOfData) {
        recording->_started = true;
    } else if (data->category == XRecordEndOfData) {
        recording->_ended = true;
    } else if (data->category == XRecordFromServer && recording->_delivering) {
        if (const std::optional<RecordedEvent> recorded = mapRecordedEvent(*data)) {
            queueMouseEvent(recorded->event, recorded->time);
        }
    }
    XRecordFreeData(data);
}

// Never destroyed: at exit the process's connections close with it.
std::unique_ptr<Recording>& recording = *new std::unique_ptr<Recording>();

}  // namespace

bool installMouseHook() {
    if (recording) {
        nativeLog("Reusing X connection: ", HandleText("Display", recording->connection()));
    } else {
        nativeLog("Opening X connections...");
        recording = Recording::open();
    }
    const bool enabled = recording && recording->enable();
    nativeLog("RECORD context enabled, hook: ",
              HandleText("XRecordContext", enabled ? recording->context() : nullptr));
    if (!enabled) {
        nativeLog("ERROR: RECORD context could not be enabled");
        recording.reset();  // the next start tries with new connections
        return false;
    }
    nativeLog("Hook installed successfully");
    return true;
}

bool mouseHookInstalled() {
    return recording && recording->enabled();
}

void removeMouseHook() {
    recording->disable();
}

void finishMouseHookRemoval() {
    if (recording) recording->finishDisable();
}

void releaseMouseHook() {
    recording.reset();
}

}  // namespace cursorwatch
