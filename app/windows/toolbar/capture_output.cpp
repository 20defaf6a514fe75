#include "windows/toolbar/capture_output.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "base/errors.h"
#include "base/log.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quorvel {

namespace {

const LogTag log("[ToolbarWindow]");

}  // namespace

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

std::string recordingFileName(const std::string& stamp) {
    return "quorvel_recording_" + stamp + ".mp4";
}

namespace {

// The home folder as a path Qt can hold. Qt turns a name that is not valid UTF-8
// into one with U+FFFD in it, a sibling folder; such a home is reached through a
// descriptor of this process instead, which the kernel resolves to the folder
// itself, for this process and for the programs it starts. Screenshots ask from
// the capture thread, recordings from the UI thread.
QString homeFolder(const QByteArray& home) {
    const QString decoded = QFile::decodeName(home);
    if (QFile::encodeName(decoded) == home) return decoded;
    static std::mutex descriptorsMutex;
    static std::map<QByteArray, int> descriptors;
    std::lock_guard lock(descriptorsMutex);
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

// Writes all the pieces to the open file, in order and without joining them; the
// system's reason when it cannot. Qt gives "Unknown error" for a write cut short by
// a full disk or a size limit.
std::optional<std::string> writeAll(QSaveFile& file, const std::vector<QByteArray>& pieces) {
    std::vector<iovec> left;
    for (const QByteArray& piece : pieces) {
        if (!piece.isEmpty()) {
            left.push_back(
                {const_cast<char*>(piece.constData()), static_cast<std::size_t>(piece.size())});
        }
    }
    const int descriptor = file.handle();
    std::size_t first = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t written = ::writev(descriptor, left.data() + first, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return std::string(std::strerror(written < 0 ? errno : ENOSPC));
        // Past the pieces written whole, into the one cut short.
        while (first < left.size() && static_cast<std::size_t>(written) >= left[first].iov_len) {
            written -= static_cast<ssize_t>(left[first].iov_len);
            ++first;
        }
        if (first < left.size()) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + written;
            left[first].iov_len -= static_cast<std::size_t>(written);
        }
    }
    return std::nullopt;
}

// Writes the file in `folder`; the failure's text when it cannot.
std::optional<std::string> tryWrite(const std::vector<QByteArray>& png, const QString& folder,
                                    const QString& path) {
    if (!QDir().mkpath(folder)) return "Cannot create the folder " + folder.toStdString();
    QSaveFile file(path);
    // Written beside the target and renamed over it only when complete. Unbuffered
    // and checked: a buffered write's failure would only come at the commit, which
    // does not report it, and a cut-off file would take the final name.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return "Cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    }
    if (const auto failure = writeAll(file, png)) {
        file.cancelWriting();
        return "Cannot write " + path.toStdString() + ": " + *failure;
    }
    if (!file.commit()) {
        return "Cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    }
    return std::nullopt;
}

}  // namespace

std::string writePngToDisk(const QByteArray& png, const std::vector<QString>& folders,
                           const std::string& fileName) {
    return writePngToDisk(std::vector<QByteArray>{png}, folders, fileName);
}

std::string writePngToDisk(const std::vector<QByteArray>& png, const std::vector<QString>& folders,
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

std::string generateVideoOutputPath() {
    const QString name = QString::fromStdString(recordingFileName(fileTimeStampNow()));
    for (const QString& folder : screenshotFolders()) {
        // The recorder writes the file later: the file must be one it can make there
        // (a folder it cannot write to, or a path too long, is no use).
        if (!QDir().mkpath(folder)) continue;
        const QString path = QDir(folder).filePath(name);
        QFile probe(path);
        if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            probe.remove();
            return path.toStdString();
        }
    }
    return QDir(temporaryFolder()).filePath(name).toStdString();
}

void openFolderForFilePath(const std::string& path) {
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        log.line("Failed to open screenshot folder: no program opened " + folder.toStdString());
    }
}

}  // namespace quorvel
