#include "windows/toolbar/toolbar_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoroTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "base/errors.h"

namespace quorvel {

QCoro::Task<> sleepFor(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}

std::string fileTimeStamp(const std::tm& localTime, int microseconds) {
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H-%M-%S", &localTime);
    char fraction[16];
    const int millis = microseconds / 1000;
    const int micros = microseconds % 1000;
    if (micros == 0) {
        std::snprintf(fraction, sizeof fraction, ".%03d", millis);
    } else {
        std::snprintf(fraction, sizeof fraction, ".%03d%03d", millis, micros);
    }
    return std::string(date) + fraction;
}

std::string fileTimeStampNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceSecond = now - std::chrono::time_point_cast<std::chrono::seconds>(now);
    return fileTimeStamp(
        local, static_cast<int>(
                   std::chrono::duration_cast<std::chrono::microseconds>(sinceSecond).count()));
}

std::string screenshotFileName(const std::string& stamp) {
    return "quorvel_screenshot_" + stamp + ".png";
}

namespace {

// The home folder as a path Qt can hold. Qt turns a name that is not valid UTF-8
// into one with U+FFFD in it, a sibling folder; such a home is reached through a
// descriptor of this process instead, which the kernel resolves to the folder
// itself, for this process and for the programs it starts.
QString homeFolder(const QByteArray& home) {
    const QString decoded = QFile::decodeName(home);
    if (QFile::encodeName(decoded) == home) return decoded;
    static std::map<QByteArray, int> descriptors;
    auto [entry, added] = descriptors.try_emplace(home, -1);
    if (added) entry->second = ::open(home.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (entry->second < 0) return decoded;
    return QString("/proc/%1/fd/%2").arg(::getpid()).arg(entry->second);
}

}  // namespace

std::vector<QString> screenshotFolders() {
    std::vector<QString> folders;
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) home = qgetenv("USERPROFILE");
    if (!home.isEmpty()) {
        const QDir homeDir(homeFolder(home));
        folders.push_back(homeDir.filePath("Pictures/Quorvel"));
        folders.push_back(homeDir.filePath("Documents/Quorvel"));
    }
    folders.push_back(QDir(temporaryFolder()).filePath("Quorvel"));
    return folders;
}

QString temporaryFolder() {
    // TMPDIR as given, even when the folder does not exist yet (Qt's own answer
    // then falls back to the working folder, which is never a place for files).
    const QString temporary = QFile::decodeName(qgetenv("TMPDIR"));
    for (const QString& root : {temporary, QDir::tempPath()}) {
        if (!root.isEmpty() && QDir::isAbsolutePath(root)) return root;
    }
    return QStringLiteral("/tmp");
}

namespace {

// Writes the file in `folder`; the failure's text when it cannot.
std::optional<std::string> tryWrite(const QByteArray& png, const QString& folder,
                                    const QString& path) {
    if (!QDir().mkpath(folder)) return "Cannot create the folder " + folder.toStdString();
    QSaveFile file(path);
    // Written beside the target and renamed over it only when complete.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        return "Cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    }
    return std::nullopt;
}

}  // namespace

std::string writePngToDisk(const QByteArray& png, const std::vector<QString>& folders,
                           const std::string& fileName) {
    std::string lastFailure = "no folder to write to";
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QString::fromStdString(fileName));
        const auto failure = tryWrite(png, folder, path);
        if (!failure) return path.toStdString();
        lastFailure = *failure;
    }
    throw StateError("Failed to write screenshot PNG to disk: " + lastFailure);
}

void openFolderForFilePath(const std::string& path) {
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        std::cout << "[ToolbarWindow] Failed to open screenshot folder: no program opened "
                  << folder.toStdString() << std::endl;
    }
}

void launchUrlInBrowser(const QString& address) {
    QDesktopServices::openUrl(QUrl(address));
}

// --- SnackBar ---

SnackBar::SnackBar(QWidget* toolbar)
    : _toolbar(toolbar),
      _label(new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                     Qt::WindowDoesNotAcceptFocus)) {
    _label->setAttribute(Qt::WA_ShowWithoutActivating);
    _label->setContentsMargins(10, 6, 10, 6);
    _label->setStyleSheet("QLabel { background: #323232; color: white; border-radius: 4px; }");
    _hideTimer.setSingleShot(true);
    _hideTimer.setInterval(kDurationMs);
    QObject::connect(&_hideTimer, &QTimer::timeout, _label, &QWidget::hide);
}

SnackBar::~SnackBar() {
    delete _label;
}

void SnackBar::show(const QString& message) {
    _label->setText(message);
    _label->adjustSize();
    _place();
    _label->show();
    _label->raise();
    _hideTimer.start();
}

QString SnackBar::text() const {
    return isShowing() ? _label->text() : QString();
}

bool SnackBar::isShowing() const {
    return _label->isVisible();
}

std::optional<std::int64_t> SnackBar::nativeHandle() const {
    if (!isShowing()) return std::nullopt;
    return static_cast<std::int64_t>(_label->winId());
}

void SnackBar::_place() {
    if (!_toolbar) return;
    const QRect toolbar = _toolbar->window()->frameGeometry();
    constexpr int kGap = 8;
    QPoint at(toolbar.left(), toolbar.bottom() + 1 + kGap);
    if (const QScreen* screen = _toolbar->window()->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + _label->height() > area.bottom()) {
            at.setY(toolbar.top() - kGap - _label->height());
        }
        at.setX(
            std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - _label->width())));
    }
    _label->move(at);
}

}  // namespace quorvel
