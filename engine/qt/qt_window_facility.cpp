#include "engine/qt/qt_window_facility.h"

#include <QLayout>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

#include "base/scope_exit.h"

namespace quorvel::engine {

namespace {

class QtWindowController final : public WindowController {
  public:
    QtWindowController(QWidget* window, std::unique_ptr<WindowDelegate> delegate)
        : _window(window), _delegate(std::move(delegate)) {
        _destroyedConnection = QObject::connect(window, &QObject::destroyed, [this] {
            // QWidget says it is destroyed before its guards are cleared: forget it
            // now, so that a controller dropped by the delegate does not delete it again.
            _window.clear();
            // Last: the delegate may drop this controller.
            if (_delegate) _delegate->onWindowDestroyed();
        });
    }

    ~QtWindowController() override {
        QObject::disconnect(_destroyedConnection);
        delete _window.data();
    }

    QtWindowController(const QtWindowController&) = delete;
    QtWindowController& operator=(const QtWindowController&) = delete;

    std::uint64_t nativeHandle() const override {
        return isDestroyed() ? 0 : static_cast<std::uint64_t>(_window->winId());
    }

    std::string title() const override {
        return isDestroyed() ? std::string() : _window->windowTitle().toStdString();
    }

    bool isDestroyed() const override { return _destroyRequested || _window.isNull(); }

    void destroy() override {
        if (isDestroyed()) return;
        _destroyRequested = true;
        _window->hide();
        _window->deleteLater();
    }

    void setContent(QWidget* content) override {
        if (isDestroyed()) {
            delete content;
            return;
        }
        QLayout* layout = _window->layout();
        while (QLayoutItem* previous = layout->takeAt(0)) {
            delete previous->widget();
            delete previous;
        }
        layout->addWidget(content);
    }

    QWidget* widget() const override { return isDestroyed() ? nullptr : _window.data(); }

  private:
    QPointer<QWidget> _window;
    std::unique_ptr<WindowDelegate> _delegate;
    QMetaObject::Connection _destroyedConnection;
    bool _destroyRequested = false;
};

// Makes the native window with eight bits a channel beside its alpha. Left unset, the
// channels take the screen's own sizes: a 30-bit screen (10 bits a channel) has no
// visual with those and alpha, and the window would fall back to the root's visual,
// without alpha, showing black. The 32-bit ARGB visual beside it has 8; on a 24-bit
// screen nothing changes. QWidget has no format of its own: its QWindow takes the
// default one when winId() makes it, so the default is set for that moment only.
void createWithEightBitChannels(QWidget* window) {
    const QSurfaceFormat shared = QSurfaceFormat::defaultFormat();
    const ScopeExit restore([&shared] { QSurfaceFormat::setDefaultFormat(shared); });
    QSurfaceFormat format = shared;
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    window->winId();
}

QWidget* makeTranslucentWindow(const WindowRequest& request) {
    auto* window = new QWidget(nullptr, Qt::Window);
    // Before the native window exists, so that it gets a surface with alpha.
    window->setAttribute(Qt::WA_TranslucentBackground);
    // A window closed by the user is destroyed, as a native window would be.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(request.title));
    window->resize(request.width, request.height);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createWithEightBitChannels(window);
    return window;
}

}  // namespace

QtWindowFacility::~QtWindowFacility() {
    destroyAllWindows();
}

std::unique_ptr<WindowController> QtWindowFacility::createWindow(
    const WindowRequest& request, std::unique_ptr<WindowDelegate> delegate) {
    if (request.width <= 0 || request.height <= 0) {
        throw std::invalid_argument("A window needs a positive size, got " +
                                    std::to_string(request.width) + "x" +
                                    std::to_string(request.height));
    }
    std::erase_if(_windows, [](const QPointer<QWidget>& window) { return window.isNull(); });
    QWidget* window = makeTranslucentWindow(request);
    _windows.emplace_back(window);
    auto controller = std::make_unique<QtWindowController>(window, std::move(delegate));
    window->show();
    return controller;
}

void QtWindowFacility::destroyAllWindows() {
    for (auto windows = std::exchange(_windows, {}); const QPointer<QWidget>& window : windows) {
        delete window.data();
    }
}

}  // namespace quorvel::engine
