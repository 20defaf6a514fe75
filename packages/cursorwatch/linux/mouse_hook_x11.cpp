// The hook on X11. Where the Win32 hook procedure runs on the UI thread during its
// message retrieval, X11 has no such hook: the RECORD extension copies every core
// pointer event of the server to a connection of our own, and a small reader
// thread feeds them into the same ring under the same spin lock. Positions are
// X root-window pixels.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "cursorwatch.h"
#include "mouse_hook.h"
#include "native_log.h"

namespace cursorwatch {
namespace {

// Core button numbers: 1 left, 2 middle, 3 right; 4 to 7 are wheel steps and
// higher numbers extra buttons, neither of which is queued.
std::optional<mouse_event_t> mapRecordedEvent(const XRecordInterceptData& data) {
    if (data.data_len * 4 < sizeof(xEvent)) return std::nullopt;
    xEvent event;
    std::memcpy(&event, data.data, sizeof(event));
    const double x = event.u.keyButtonPointer.rootX;
    const double y = event.u.keyButtonPointer.rootY;
    const int type = event.u.u.type & 0x7f;
    if (type == MotionNotify) return mouse_event_t{x, y, MOUSE_EVENT_MOVE, 0};
    if (type != ButtonPress && type != ButtonRelease) return std::nullopt;
    const std::int32_t eventType = type == ButtonPress ? MOUSE_EVENT_DOWN : MOUSE_EVENT_UP;
    switch (event.u.u.detail) {
        case Button1:
            return mouse_event_t{x, y, eventType, MOUSE_BUTTON_LEFT};
        case Button2:
            return mouse_event_t{x, y, eventType, MOUSE_BUTTON_MIDDLE};
        case Button3:
            return mouse_event_t{x, y, eventType, MOUSE_BUTTON_RIGHT};
        default:
            return std::nullopt;
    }
}

// How long start-up waits for the server to confirm that recording has begun.
constexpr int kStartTimeoutMs = 2000;

// One tracking session: a control connection that owns the RECORD context, a data
// connection on which the server sends the recorded events, and the reader thread.
class RecordSession {
  public:
    // Null, after a line saying why, when there is no X server or no RECORD extension.
    static std::unique_ptr<RecordSession> open();

    RecordSession(const RecordSession&) = delete;
    RecordSession& operator=(const RecordSession&) = delete;
    // Waits until the reader has queued everything recorded before disable().
    ~RecordSession();

    // Asks the server to end the recording; it sends what it recorded so far and
    // then an end-of-data reply, which ends the reader.
    void disable();
    const void* handle() const { return reinterpret_cast<const void*>(_context); }

  private:
    RecordSession(Display* control, Display* data, XRecordContext context)
        : _control(control), _data(data), _context(context) {}

    bool _enable();
    // False when nothing arrived within the time (-1: no limit) or the connection failed.
    bool _waitForData(int timeoutMs);
    void _read();
    static void _onIntercepted(XPointer closure, XRecordInterceptData* data);

    Display* _control;
    Display* _data;
    XRecordContext _context;
    std::thread _reader;
    bool _started = false;
    // False while start-up waits for the server on the calling thread, which holds
    // queue_lock: events seen then are dropped, as they arrived before start returned.
    bool _delivering = false;
    bool _disabled = false;
    bool _ended = false;
};

std::unique_ptr<RecordSession> RecordSession::open() {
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
    std::unique_ptr<RecordSession> session(new RecordSession(control, data, context));
    if (context == 0 || !session->_enable()) return nullptr;
    return session;
}

bool RecordSession::_enable() {
    if (!XRecordEnableContextAsync(_data, _context, &RecordSession::_onIntercepted,
                                   reinterpret_cast<XPointer>(this))) {
        return false;
    }
    // The server serves no other request on a connection that receives recorded
    // data, so its start-of-data reply is the sign that recording has begun.
    XFlush(_data);
    while (!_started) {
        if (!_waitForData(kStartTimeoutMs)) return false;
        XRecordProcessReplies(_data);
    }
    _delivering = true;
    _reader = std::thread(&RecordSession::_read, this);
    return true;
}

RecordSession::~RecordSession() {
    if (_reader.joinable()) {
        disable();
        _reader.join();
    }
    if (_context != 0) XRecordFreeContext(_control, _context);
    XCloseDisplay(_data);
    XCloseDisplay(_control);
}

void RecordSession::disable() {
    if (std::exchange(_disabled, true)) return;
    XRecordDisableContext(_control, _context);
    XFlush(_control);
}

bool RecordSession::_waitForData(int timeoutMs) {
    pollfd connection{ConnectionNumber(_data), POLLIN, 0};
    int ready;
    do {
        ready = poll(&connection, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void RecordSession::_read() {
    XRecordProcessReplies(_data);  // replies Xlib may already have buffered
    while (!_ended && _waitForData(-1)) XRecordProcessReplies(_data);
}

void RecordSession::_onIntercepted(XPointer closure, XRecordInterceptData* data) {
    auto* session = reinterpret_cast<RecordSession*>(closure);
    if (data->category == XRecordStartOfData) {
        session->_started = true;
    } else if (data->category == XRecordEndOfData) {
        session->_ended = true;
    } else if (data->category == XRecordFromServer && session->_delivering) {
        if (const std::optional<mouse_event_t> event = mapRecordedEvent(*data)) {
            queueMouseEvent(*event);
        }
    }
    XRecordFreeData(data);
}

std::unique_ptr<RecordSession> activeSession;
// A removed session lives on until its reader has finished, outside queue_lock.
std::unique_ptr<RecordSession> retiringSession;

}  // namespace

bool installMouseHook() {
    nativeLog("Opening X connections...");
    activeSession = RecordSession::open();
    nativeLog("RECORD context enabled, hook: ",
              HandleText("XRecordContext", activeSession ? activeSession->handle() : nullptr));
    if (!activeSession) {
        nativeLog("ERROR: RECORD context could not be enabled");
        return false;
    }
    nativeLog("Hook installed successfully");
    return true;
}

bool mouseHookInstalled() {
    return activeSession != nullptr;
}

void removeMouseHook() {
    activeSession->disable();
    retiringSession = std::move(activeSession);
}

void finishMouseHookRemoval() {
    retiringSession.reset();
}

}  // namespace cursorwatch
