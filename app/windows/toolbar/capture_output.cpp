#include "windows/toolbar/capture_output.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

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

const FileNamingCalls& systemFileNamingCalls() {
    static const FileNamingCalls calls{
        [](const char* folder) { return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); },
        [](const char* from, const char* to) {
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        },
        [](const char* path) {
            return ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        },
        [](const char* from, const char* to) { return ::link(from, to); },
        [](const char* path) { return ::unlink(path); }};
    return calls;
}

namespace {

// Writes all the pieces to the open file, in order and without joining them; the
// system's reason when it cannot. Qt gives "Unknown error" for a write cut short by
// a full disk or a size limit.
std::optional<std::string> writeAll(int descriptor, const std::vector<QByteArray>& pieces) {
    std::vector<iovec> left;
    for (const QByteArray& piece : pieces) {
        if (!piece.isEmpty()) {
            left.push_back(
                {const_cast<char*>(piece.constData()), static_cast<std::size_t>(piece.size())});
        }
    }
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

// The name itself, then "<stem>_2.png", "<stem>_3.png" and so on: the names of a
// second and later shot in the same instant.
QString numberedName(const QString& fileName, int number) {
    if (number == 1) return fileName;
    const QFileInfo name(fileName);
    return name.completeBaseName() + "_" + QString::number(number) + "." + name.suffix();
}

// The system's reason for the last failed call.
std::string lastError() {
    return std::strerror(errno);
}

// Removes a name, again when a signal cut the call short; false with errno set
// when it stays.
bool removeName(const FileNamingCalls& calls, const QByteArray& path) {
    int result = 0;
    do {
        result = calls.unlink(path.constData());
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Written beside the target, and given its final name only when complete, so that
// no half-written .png is ever seen. Without a name of its own where the file
// system allows it (nothing is left behind by a crash), else under a hidden one.
// Created as any new file of the user: the creation mask applies.
class PendingPng {
  public:
    PendingPng(const QString& folder, const FileNamingCalls& calls)
        : _calls(calls), _descriptor(calls.openUnnamed(QFile::encodeName(folder).constData())) {
        // FUSE file systems (sshfs among them) answer EINVAL.
        if (_descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
            return;
        }
        static std::atomic<unsigned> made{0};
        QByteArray name;
        do {
            name = QFile::encodeName(QDir(folder).filePath(
                QString(".quorvel_screenshot_%1_%2.part").arg(::getpid()).arg(made++)));
            _descriptor = calls.createNew(name.constData());
        } while (_descriptor < 0 && errno == EEXIST);
        // Only a name this file holds is ever removed.
        if (_descriptor >= 0) _temporaryName = name;
    }
    ~PendingPng() {
        if (_descriptor >= 0) ::close(_descriptor);
        if (!_temporaryName.isEmpty() && !removeName(_calls, _temporaryName)) {
            const std::string why = lastError();
            log.line("Temporary file left behind: " + _temporaryName.toStdString() + ": " + why);
        }
    }
    PendingPng(const PendingPng&) = delete;
    PendingPng& operator=(const PendingPng&) = delete;

    // The failure's text when the file cannot be written whole: a cut-off file
    // must never take the final name.
    std::optional<std::string> write(const std::vector<QByteArray>& png) {
        if (_descriptor < 0) return lastError();
        if (const auto failure = writeAll(_descriptor, png)) return failure;
        // On the disk before it has its name, where the file system can; errors
        // mean only that it cannot.
        ::fdatasync(_descriptor);
        return std::nullopt;
    }

    // Gives the file the first free name of the numbered ones; a file already there
    // is never replaced. The path, or the failure's text.
    std::variant<QString, std::string> publish(const QString& folder, const QString& fileName) {
        for (int number = 1;; ++number) {
            const QString path = QDir(folder).filePath(numberedName(fileName, number));
            if (_name(QFile::encodeName(path))) return path;
            if (errno != EEXIST) return lastError();
        }
    }

    // Whether publish() failed because the file system has no hard links: the
    // file can get its name only by being written under it.
    bool lacksHardLinks() const { return _lacksHardLinks; }

  private:
    // Fails with EEXIST when the name is taken.
    bool _name(const QByteArray& path) {
        if (_temporaryName.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(_descriptor);
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(),
                            AT_SYMLINK_FOLLOW) == 0;
        }
        if (_calls.renameNoReplace(_temporaryName.constData(), path.constData()) != 0) {
            // Where the file system cannot rename without replacing (FUSE answers
            // EINVAL), a second link to the file takes the name, which never
            // replaces either; the temporary name goes after, or at the latest when
            // this file goes.
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
            if (_calls.link(_temporaryName.constData(), path.constData()) != 0) {
                _lacksHardLinks = errno == EPERM || errno == ENOSYS;
                return false;
            }
            if (!removeName(_calls, _temporaryName)) return true;
        }
        _temporaryName.clear();
        return true;
    }

    const FileNamingCalls& _calls;
    int _descriptor;
    // Only while a named temporary file exists.
    QByteArray _temporaryName;
    bool _lacksHardLinks = false;
};

// Where files cannot be linked: the first free numbered name made exclusively, so
// that no file is replaced, and written; removed again when the write fails. The
// path, or the failure's text.
std::variant<QString, std::string> writeUnderFinalName(const std::vector<QByteArray>& png,
                                                       const QString& folder,
                                                       const QString& fileName,
                                                       const FileNamingCalls& calls) {
    for (int number = 1;; ++number) {
        const QString path = QDir(folder).filePath(numberedName(fileName, number));
        const QByteArray encoded = QFile::encodeName(path);
        const int descriptor = calls.createNew(encoded.constData());
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return lastError();
        }
        auto failure = writeAll(descriptor, png);
        // Errors of the sync mean only that the file system cannot; a network file
        // system may report a lost write only at the close.
        if (!failure) ::fdatasync(descriptor);
        if (::close(descriptor) != 0 && !failure && errno != EINTR) failure = lastError();
        if (!failure) return path;
        removeName(calls, encoded);
        return *failure;
    }
}

// Writes the file in `folder`; its path, or the failure's text when it cannot.
std::variant<QString, std::string> tryWrite(const std::vector<QByteArray>& png,
                                            const QString& folder, const QString& fileName,
                                            const FileNamingCalls& calls) {
    if (!QDir().mkpath(folder)) return "Cannot create the folder " + folder.toStdString();
    const QString intended = QDir(folder).filePath(fileName);
    PendingPng file(folder, calls);
    if (const auto failure = file.write(png)) {
        return "Cannot write " + intended.toStdString() + ": " + *failure;
    }
    auto published = file.publish(folder, fileName);
    if (file.lacksHardLinks()) published = writeUnderFinalName(png, folder, fileName, calls);
    if (auto* failure = std::get_if<std::string>(&published)) {
        return "Cannot write " + intended.toStdString() + ": " + *failure;
    }
    return published;
}

}  // namespace

std::string writePngToDisk(const QByteArray& png, const std::vector<QString>& folders,
                           const std::string& fileName) {
    return writePngToDisk(std::vector<QByteArray>{png}, folders, fileName);
}

std::string writePngToDisk(const std::vector<QByteArray>& png, const std::vector<QString>& folders,
                           const std::string& fileName) {
    return writePngToDisk(png, folders, fileName, systemFileNamingCalls());
}

std::string writePngToDisk(const std::vector<QByteArray>& png, const std::vector<QString>& folders,
                           const std::string& fileName, const FileNamingCalls& calls) {
    std::string lastFailure = "no folder to write to";
    for (const QString& folder : folders) {
        auto written = tryWrite(png, folder, QString::fromStdString(fileName), calls);
        if (const auto* path = std::get_if<QString>(&written)) return path->toStdString();
        lastFailure = std::get<std::string>(written);
        log.line("Screenshot folder passed over: " + lastFailure);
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
