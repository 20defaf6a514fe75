#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace quorvel {

// Resumes after `duration` on the event loop.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration);

// The time stamp of output file names: the local date and time as
// "2025-03-07T14-05-09.120456" (milliseconds always, microseconds only when not
// zero, "-" in place of ":").
std::string fileTimeStamp(const std::tm& localTime, int microseconds);
std::string fileTimeStampNow();
// "quorvel_screenshot_<stamp>.png"
std::string screenshotFileName(const std::string& stamp);

// The folders a screenshot may go to, in the order they are tried: Pictures and
// Documents of the home folder (HOME, else USERPROFILE; none when neither is
// set), then the temporary folder (TMPDIR, else the system's), each with a
// "Quorvel" folder inside. Only absolute paths: never the working folder.
std::vector<QString> screenshotFolders();
// The temporary folder itself: TMPDIR when it is absolute, else the system's, else
// /tmp.
QString temporaryFolder();

// Writes the PNG into the first of the folders that can be created (with its
// parents) and written, under a temporary name renamed into place, so that no
// half-written .png is ever seen; an existing file of that name is replaced.
// Returns the path. Raises StateError "Failed to write screenshot PNG to disk:
// <last failure>" when every folder fails. Blocks: run it off the UI thread.
std::string writePngToDisk(const QByteArray& png, const std::vector<QString>& folders,
                           const std::string& fileName);

// Opens the file's folder in the desktop's file manager. Never fails: a failure
// is logged.
void openFolderForFilePath(const std::string& path);

// Opens the address in the user's browser; nothing happens when no program can
// open it.
void launchUrlInBrowser(const QString& address);

// The toolbar's transient messages: a small tooltip-like label just below the
// toolbar window (above it when the screen ends there), shown for 3 seconds
// without taking the focus. A new message replaces the one showing.
class SnackBar {
  public:
    static constexpr int kDurationMs = 3000;

    explicit SnackBar(QWidget* toolbar);
    ~SnackBar();
    SnackBar(const SnackBar&) = delete;
    SnackBar& operator=(const SnackBar&) = delete;

    void show(const QString& message);
    // The message showing, or none.
    QString text() const;
    bool isShowing() const;
    // The label's native window while it shows, so captures can leave it out.
    std::optional<std::int64_t> nativeHandle() const;

  private:
    void _place();

    QPointer<QWidget> _toolbar;
    QLabel* _label;
    QTimer _hideTimer;
};

}  // namespace quorvel
