#pragma once

#include <QByteArray>
#include <QString>
#include <ctime>
#include <string>
#include <vector>

// Where the captures go: the files' names, the folders tried in order, the PNG
// written whole or not at all.
namespace quorvel {

// The time stamp of output file names: the local date and time as
// "2025-03-07T14-05-09.120456" (milliseconds always, microseconds only when not
// zero, "-" in place of ":").
std::string fileTimeStamp(const std::tm& localTime, int microseconds);
std::string fileTimeStampNow();
// "quorvel_screenshot_<stamp>.png"
std::string screenshotFileName(const std::string& stamp);
// "quorvel_recording_<stamp>.mp4"
std::string recordingFileName(const std::string& stamp);

// The folders a screenshot may go to, in the order they are tried: Pictures and
// Documents of the home folder (HOME, else USERPROFILE; none when neither is
// set), then the temporary folder (TMPDIR, else the system's), each with a
// "Quorvel" folder inside. Only absolute paths: never the working folder.
std::vector<QString> screenshotFolders();
// The temporary folder itself: TMPDIR when it is absolute, else the system's, else
// /tmp.
QString temporaryFolder();

// The calls that make a file and give it its name, which not every file system
// offers (FUSE ones such as sshfs answer EINVAL to the first two, some have no hard
// links); tests stand in for them.
struct FileNamingCalls {
    // open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
    int (*openUnnamed)(const char* folder);
    // renameat2(from, to, RENAME_NOREPLACE)
    int (*renameNoReplace)(const char* from, const char* to);
    // open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666)
    int (*createNew)(const char* path);
    // link(from, to)
    int (*link)(const char* from, const char* to);
    // unlink(path)
    int (*unlink)(const char* path);
};
const FileNamingCalls& systemFileNamingCalls();

// Writes the PNG into the first of the folders that can be created (with its
// parents) and written, under a temporary name renamed into place, so that no
// half-written .png is ever seen. An existing file is never replaced: when the name
// is taken, the file is "<stem>_2.png", else "<stem>_3.png" and so on. Returns the
// path. Raises StateError "Failed to write screenshot PNG to disk:
// <last failure>" when every folder fails. Blocks: run it off the UI thread.
std::string writePngToDisk(const QByteArray& png, const std::vector<QString>& folders,
                           const std::string& fileName);
// The same for a file given as consecutive pieces, written as they lie. A folder
// passed over is logged with the reason.
std::string writePngToDisk(const std::vector<QByteArray>& pieces,
                           const std::vector<QString>& folders, const std::string& fileName);
// The same through other naming calls. Without the first two the file is written
// under a hidden temporary name and linked to its final one; without hard links it
// is written under its final name, made exclusively and removed when the write
// fails.
std::string writePngToDisk(const std::vector<QByteArray>& pieces,
                           const std::vector<QString>& folders, const std::string& fileName,
                           const FileNamingCalls& calls);

// Where a recording starting now goes: the file name with the time stamp of now in
// the first of the screenshot folders that exists or can be made and where that
// file can be made (not a path too long), else directly in the temporary folder.
// Only the folder is made here.
std::string generateVideoOutputPath();

// Opens the file's folder in the desktop's file manager. Never fails: a failure
// is logged.
void openFolderForFilePath(const std::string& path);

}  // namespace quorvel
