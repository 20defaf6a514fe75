#include "host/qt/x11_input_twins.h"

#include <X11/cursorfont.h>
#include <xcb/xinput.h>

#include <QGuiApplication>
#include <QPixmap>
#include <cstdlib>
#include <memory>
#include <utility>

#include "host/qt/x11_picture_cursor.h"
#include "host/qt/xcb_reply.h"

namespace quorvel::host {

namespace {

// The events the X server gives the window under the pointer: the keys too, while
// the focus is the pointer's (no window manager) or the root.
constexpr std::uint32_t kPointerEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
    XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;

// The cursor font's glyph for a Qt shape; the arrow for the others.
std::uint16_t glyphOf(int shape) {
    switch (static_cast<Qt::CursorShape>(shape)) {
        case Qt::CrossCursor:
            return XC_crosshair;
        case Qt::PointingHandCursor:
            return XC_hand2;
        case Qt::IBeamCursor:
            return XC_xterm;
        case Qt::SizeAllCursor:
        case Qt::ClosedHandCursor:
            return XC_fleur;
        case Qt::OpenHandCursor:
            return XC_hand1;
        case Qt::SizeHorCursor:
            return XC_sb_h_double_arrow;
        case Qt::SizeVerCursor:
            return XC_sb_v_double_arrow;
        case Qt::SizeFDiagCursor:
            return XC_bottom_right_corner;
        case Qt::SizeBDiagCursor:
            return XC_bottom_left_corner;
        case Qt::WaitCursor:
        case Qt::BusyCursor:
            return XC_watch;
        default:
            return XC_left_ptr;
    }
}

// Where the window an X event is reported to sits in it, for the events a window
// gets by being under the pointer.
xcb_window_t* reportedWindow(xcb_generic_event_t* event, std::uint8_t inputOpcode) {
    switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            return &reinterpret_cast<xcb_key_press_event_t*>(event)->event;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            return &reinterpret_cast<xcb_button_press_event_t*>(event)->event;
        case XCB_MOTION_NOTIFY:
            return &reinterpret_cast<xcb_motion_notify_event_t*>(event)->event;
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
            return &reinterpret_cast<xcb_enter_notify_event_t*>(event)->event;
        case XCB_GE_GENERIC:
            break;
        default:
            return nullptr;
    }
    auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (generic->extension != inputOpcode) return nullptr;
    switch (generic->event_type) {
        case XCB_INPUT_KEY_PRESS:
        case XCB_INPUT_KEY_RELEASE:
        case XCB_INPUT_BUTTON_PRESS:
        case XCB_INPUT_BUTTON_RELEASE:
        case XCB_INPUT_MOTION:
        case XCB_INPUT_TOUCH_BEGIN:
        case XCB_INPUT_TOUCH_UPDATE:
        case XCB_INPUT_TOUCH_END:
            return &reinterpret_cast<xcb_input_button_press_event_t*>(event)->event;
        case XCB_INPUT_ENTER:
        case XCB_INPUT_LEAVE:
            return &reinterpret_cast<xcb_input_enter_event_t*>(event)->event;
        default:
            return nullptr;
    }
}

}  // namespace

CursorChangeFilter::CursorChangeFilter(std::function<void(QWindow*)> changed)
    : _changed(std::move(changed)) {}

bool CursorChangeFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::CursorChange) {
        if (auto* window = qobject_cast<QWindow*>(watched)) _changed(window);
    }
    return false;
}

X11InputTwins::X11InputTwins()
    : _overlayEvents([this](QWindow* overlay) {
          // The twin shows the overlay's new cursor at once, not at the next event
          // that reaches it: a tool picked without a move of the mouse shows its own.
          const auto found = _twins.find(overlay);
          if (found != _twins.end() && found->second.shown) _followCursor(found->second);
      }) {
    // Other platforms (offscreen among them) may answer the interface without an X
    // connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || x11 == nullptr || !x11->connection()) return;
    _connection = x11->connection();
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(_connection, &xcb_input_id);
    if (input != nullptr && input->present != 0) _inputOpcode = input->major_opcode;
    qGuiApp->installNativeEventFilter(this);
}

// The filter leaves the event dispatcher with its base class.
X11InputTwins::~X11InputTwins() {
    // Once the application is gone, its connection and the twins on it are too.
    if (_connection == nullptr || qGuiApp == nullptr) return;
    for (const auto& [overlay, twin] : _twins) _destroy(twin);
    for (const auto& [shape, cursor] : _cursors) xcb_free_cursor(_connection, cursor);
    xcb_flush(_connection);
}

void X11InputTwins::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    for (auto& [overlay, twin] : _twins) _update(twin);
}

void X11InputTwins::setTakesMouse(QWindow* overlay, bool takesMouse) {
    if (_connection == nullptr) return;
    Twin& twin = _twins[overlay];
    if (!twin.overlay) {
        twin.overlay = overlay;
        // The twin keeps the overlay's geometry wherever the overlay goes.
        for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                            &QWindow::heightChanged}) {
            QObject::connect(overlay, signal, &_overlayEvents, [this, overlay] {
                const auto found = _twins.find(overlay);
                if (found != _twins.end() && found->second.shown) _placeOver(found->second);
            });
        }
        QObject::connect(overlay, &QWindow::visibleChanged, &_overlayEvents, [this, overlay] {
            if (const auto found = _twins.find(overlay); found != _twins.end()) {
                _update(found->second);
            }
        });
        QObject::connect(overlay, &QObject::destroyed, &_overlayEvents,
                         [this, overlay] { forget(overlay); });
        overlay->installEventFilter(&_overlayEvents);
    }
    twin.takesMouse = takesMouse;
    _update(twin);
}

void X11InputTwins::forget(QWindow* overlay) {
    const auto found = _twins.find(overlay);
    if (found == _twins.end()) return;
    if (found->second.overlay) found->second.overlay->removeEventFilter(&_overlayEvents);
    _destroy(found->second);
    xcb_flush(_connection);
    _twins.erase(found);
}

std::optional<xcb_window_t> X11InputTwins::shownTwinOf(xcb_window_t window) const {
    for (const auto& [overlay, twin] : _twins) {
        if (twin.shown && overlay->handle() != nullptr &&
            static_cast<xcb_window_t>(overlay->winId()) == window) {
            return twin.window;
        }
    }
    return std::nullopt;
}

void X11InputTwins::_update(Twin& twin) {
    const bool show = _enabled && twin.takesMouse && twin.overlay && twin.overlay->isVisible() &&
                      twin.overlay->handle() != nullptr;
    if (show == twin.shown) return;
    if (show) {
        if (twin.window == XCB_NONE) _create(twin);
        _copyEventSelection(twin);
        _followCursor(twin);
        _placeOver(twin);
        xcb_map_window(_connection, twin.window);
    } else {
        xcb_unmap_window(_connection, twin.window);
    }
    twin.shown = show;
    xcb_flush(_connection);
}

void X11InputTwins::_create(Twin& twin) {
    twin.window = xcb_generate_id(_connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
    // Out of the window manager's hands, as the overlay is.
    const std::uint32_t values[] = {1};
    xcb_create_window(_connection, XCB_COPY_FROM_PARENT, twin.window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      values);
}

void X11InputTwins::_copyEventSelection(const Twin& twin) {
    const auto overlay = static_cast<xcb_window_t>(twin.overlay->winId());
    const auto attributes = ownedReply(xcb_get_window_attributes_reply(
        _connection, xcb_get_window_attributes(_connection, overlay), nullptr));
    if (attributes) {
        const std::uint32_t mask = attributes->your_event_mask & kPointerEvents;
        xcb_change_window_attributes(_connection, twin.window, XCB_CW_EVENT_MASK, &mask);
    }
    if (_inputOpcode == 0) return;
    const auto selected = ownedReply(xcb_input_xi_get_selected_events_reply(
        _connection, xcb_input_xi_get_selected_events(_connection, overlay), nullptr));
    if (!selected || selected->num_masks == 0) return;
    // The reply's masks are laid out as the selection request wants them.
    xcb_input_event_mask_iterator_t masks =
        xcb_input_xi_get_selected_events_masks_iterator(selected.get());
    xcb_input_xi_select_events(_connection, twin.window, selected->num_masks, masks.data);
}

void X11InputTwins::_placeOver(const Twin& twin) {
    const QRect frame = twin.overlay->geometry();
    const qreal ratio = twin.overlay->devicePixelRatio();
    // Qt keeps a top-level window's position in native pixels, its size logical.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(frame.x()),
                                    static_cast<std::uint32_t>(frame.y()),
                                    static_cast<std::uint32_t>(qRound(frame.width() * ratio)),
                                    static_cast<std::uint32_t>(qRound(frame.height() * ratio)),
                                    static_cast<std::uint32_t>(twin.overlay->winId()),
                                    XCB_STACK_MODE_ABOVE};
    xcb_configure_window(_connection, twin.window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_SIBLING |
                             XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
}

void X11InputTwins::_destroy(const Twin& twin) {
    if (twin.window != XCB_NONE) xcb_destroy_window(_connection, twin.window);
    if (twin.pictureCursor != XCB_NONE) xcb_free_cursor(_connection, twin.pictureCursor);
}

void X11InputTwins::_followCursor(Twin& twin) {
    const QCursor* override = QGuiApplication::overrideCursor();
    const QCursor wanted = override != nullptr ? *override : twin.overlay->cursor();
    const xcb_cursor_t cursor = wanted.shape() == Qt::BitmapCursor ? _pictureCursorFor(twin, wanted)
                                                                   : _cursorFor(wanted.shape());
    if (cursor == twin.cursor) return;
    twin.cursor = cursor;
    xcb_change_window_attributes(_connection, twin.window, XCB_CW_CURSOR, &cursor);
    xcb_flush(_connection);
}

xcb_cursor_t X11InputTwins::_pictureCursorFor(Twin& twin, const QCursor& cursor) {
    const QPixmap picture = cursor.pixmap();
    if (picture.cacheKey() != twin.pictureKey) {
        // One the twin still shows stays with it until it shows the next.
        if (twin.pictureCursor != XCB_NONE) xcb_free_cursor(_connection, twin.pictureCursor);
        twin.pictureKey = picture.cacheKey();
        // The hotspot is given in the picture's logical pixels.
        const QPoint hotSpot = (QPointF(cursor.hotSpot()) * picture.devicePixelRatio()).toPoint();
        twin.pictureCursor = createPictureCursor(_connection, picture.toImage(), hotSpot);
    }
    return twin.pictureCursor != XCB_NONE ? twin.pictureCursor : _cursorFor(Qt::ArrowCursor);
}

xcb_cursor_t X11InputTwins::_cursorFor(int shape) {
    if (const auto found = _cursors.find(shape); found != _cursors.end()) return found->second;
    const xcb_cursor_t cursor = xcb_generate_id(_connection);
    if (shape == Qt::BlankCursor) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        // A pixmap of depth one starts cleared: no pixel of the cursor shows.
        const xcb_pixmap_t empty = xcb_generate_id(_connection);
        xcb_create_pixmap(_connection, 1, empty, screen->root, 1, 1);
        xcb_create_cursor(_connection, cursor, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
        xcb_free_pixmap(_connection, empty);
    } else {
        const xcb_font_t font = xcb_generate_id(_connection);
        xcb_open_font(_connection, font, 6, "cursor");
        const std::uint16_t glyph = glyphOf(shape);
        xcb_create_glyph_cursor(_connection, cursor, font, font, glyph, glyph + 1, 0, 0, 0, 0xffff,
                                0xffff, 0xffff);
        xcb_close_font(_connection, font);
    }
    _cursors.emplace(shape, cursor);
    return cursor;
}

X11InputTwins::Twin* X11InputTwins::_twinWithWindow(xcb_window_t window) {
    for (auto& [overlay, twin] : _twins) {
        if (twin.window == window && twin.overlay) return &twin;
    }
    return nullptr;
}

bool X11InputTwins::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // With a compositor no twin is shown: nothing to look up for each event.
    if (!_enabled || _twins.empty() || eventType != "xcb_generic_event_t") return false;
    xcb_window_t* window = reportedWindow(static_cast<xcb_generic_event_t*>(message), _inputOpcode);
    if (window == nullptr) return false;
    Twin* twin = _twinWithWindow(*window);
    if (twin == nullptr) return false;
    // The application's override cursor, of whose changes Qt tells no window, as it
    // was after the last event: blank while a tool draws its own.
    _followCursor(*twin);
    *window = static_cast<xcb_window_t>(twin->overlay->winId());
    return false;
}

}  // namespace quorvel::host
