#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCursor>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvel::host {

// Tells of each cursor change of the windows it is installed on: Qt tells a window
// of one by an event only.
class CursorChangeFilter : public QObject {
  public:
    explicit CursorChangeFilter(std::function<void(QWindow*)> changed);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(QWindow*)> _changed;
};

// An overlay shaped to its ink takes the pointer only on the ink: X gives a window
// input only inside its bounding shape. While such an overlay takes the mouse, an
// invisible input-only window of its geometry, stacked just above it, takes the
// pointer instead, with the overlay's event selection and cursor, and its events
// reach Qt as the overlay's own (same geometry, same coordinates): the drawing
// tools, the pen, the options card and the capture modes work as on a composited
// desktop. Twins live on Qt's own connection, so that their events come in Qt's
// event stream.
class X11InputTwins : public QAbstractNativeEventFilter {
  public:
    X11InputTwins();
    ~X11InputTwins() override;
    X11InputTwins(const X11InputTwins&) = delete;
    X11InputTwins& operator=(const X11InputTwins&) = delete;

    // Whether overlays need twins: only while their windows are shaped.
    void setEnabled(bool enabled);
    // Whether `overlay` takes the mouse; its twin is shown only while it does.
    void setTakesMouse(QWindow* overlay, bool takesMouse);
    void forget(QWindow* overlay);
    // The twin that must stand directly above `window`, if one is shown.
    std::optional<xcb_window_t> shownTwinOf(xcb_window_t window) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    struct Twin {
        QPointer<QWindow> overlay;
        xcb_window_t window = XCB_NONE;
        bool takesMouse = false;
        bool shown = false;
        // The cursor the twin shows.
        xcb_cursor_t cursor = XCB_NONE;
        // A cursor made from a picture (a tool's own, drawn by the server), the
        // twin's alone, and the picture's key.
        xcb_cursor_t pictureCursor = XCB_NONE;
        qint64 pictureKey = 0;
    };

    void _update(Twin& twin);
    void _create(Twin& twin);
    void _copyEventSelection(const Twin& twin);
    void _placeOver(const Twin& twin);
    void _followCursor(Twin& twin);
    xcb_cursor_t _cursorFor(int shape);
    xcb_cursor_t _pictureCursorFor(Twin& twin, const QCursor& cursor);
    void _destroy(const Twin& twin);
    // The overlay an event given to a twin belongs to, by the twin's window.
    Twin* _twinWithWindow(xcb_window_t window);

    xcb_connection_t* _connection = nullptr;
    std::uint8_t _inputOpcode = 0;
    bool _enabled = false;
    std::map<QWindow*, Twin> _twins;
    std::map<int, xcb_cursor_t> _cursors;
    // The context of the overlays' signals and the filter of their cursor changes:
    // they are heard only while this is there.
    CursorChangeFilter _overlayEvents;
};

}  // namespace quorvel::host
