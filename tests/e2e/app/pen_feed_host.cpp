// The application's host with a pen on its standard input, for the end-to-end tests
// on a rig without a tablet device: each line "<press|move|release|hover> <x> <y>
// <pressure> <window title>" becomes a Qt tablet event of the application's window
// with that title (x and y in its logical pixels), which takes the host's own way
// from there, as a tablet's events would.

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QSocketNotifier>
#include <QTabletEvent>
#include <QWindow>
#include <iostream>
#include <string>

#include "host/host_run.h"

namespace {

class PenFeed : public QObject {
  public:
    explicit PenFeed(QObject* parent) : QObject(parent) {
        connect(&_input, &QSocketNotifier::activated, this, [this] { _read(); });
    }

  private:
    void _read() {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            _input.setEnabled(false);
            return;
        }
        _pending.append(buffer, static_cast<std::size_t>(count));
        for (auto end = _pending.find('\n'); end != std::string::npos; end = _pending.find('\n')) {
            _apply(QString::fromStdString(_pending.substr(0, end)));
            _pending.erase(0, end + 1);
        }
    }

    void _apply(const QString& line) {
        const QStringList fields = line.split(' ');
        if (fields.size() < 5) return;
        const QString title = fields.mid(4).join(' ');
        QWindow* window = nullptr;
        for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
            if (candidate->title() == title) window = candidate;
        }
        if (!window) {
            std::cerr << "[PenFeed] No window " << title.toStdString() << std::endl;
            return;
        }
        const QString& kind = fields[0];
        const QPointF position(fields[1].toDouble(), fields[2].toDouble());
        QEvent::Type type = QEvent::TabletMove;
        Qt::MouseButton button = Qt::NoButton;
        Qt::MouseButtons buttons = Qt::LeftButton;
        if (kind == "press") {
            type = QEvent::TabletPress;
            button = Qt::LeftButton;
        } else if (kind == "release") {
            type = QEvent::TabletRelease;
            button = Qt::LeftButton;
            buttons = Qt::NoButton;
        } else if (kind == "hover") {
            buttons = Qt::NoButton;
        }
        QTabletEvent event(type, &_pen, position, window->mapToGlobal(position),
                           fields[3].toDouble(), 0, 0, 0, 0, 0, Qt::NoModifier, button, buttons);
        event.setTimestamp(++_time);
        QCoreApplication::sendEvent(window, &event);
    }

    QSocketNotifier _input{STDIN_FILENO, QSocketNotifier::Read};
    QPointingDevice _pen{"e2e pen",
                         42,
                         QInputDevice::DeviceType::Stylus,
                         QPointingDevice::PointerType::Pen,
                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                         1,
                         3};
    std::string _pending;
    quint64 _time = 0;
};

}  // namespace

int main(int argc, char** argv) {
    return quorvel::host::runHost(argc, argv, [] { new PenFeed(QCoreApplication::instance()); });
}
