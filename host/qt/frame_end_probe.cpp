/*
 * Makes the probe a child that takes no clicks and fills no background, and filters the
 * top-level's events to keep it raised and as large as the window.
 */
#include "host/qt/frame_end_probe.h"

#include <QEvent>
#include <QPaintEvent>

namespace quorvel::host {

FrameEndProbe::FrameEndProbe(QWidget* topLevel, std::function<void(const QRegion&)> painted)
    : QWidget(topLevel), _painted(std::move(painted)) {
    // Clicks reach the content below, and with no background filled the finished frame under the
    // probe is left as painted.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(topLevel->rect());
    topLevel->installEventFilter(this);
    show();
    raise();
}

void FrameEndProbe::paintEvent(QPaintEvent* event) {
    _painted(event->region());
}

bool FrameEndProbe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::ChildAdded) {
            // Above whatever comes after it, so that it stays the last painted.
            raise();
        } else if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
    }
    // The probe never consumes the window's events; it only reacts to them.
    return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel::host
