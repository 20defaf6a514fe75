// The toolbar's screenshots over a fake capture library: the composite of the
// desktop and the drawing in virtual-desktop coordinates, the PNG file and its
// folders, the message, and a guard that never stays set.
#include <gtest/gtest.h>
#include <spng.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/errors.h"
#include "fake_keyhook_library.h"
#include "fake_screengrab.h"
#include "scoped_env.h"
#include "toolbar_capture_fixture.h"
#include "utils/detached_task.h"
#include "utils/png_encoder.h"
#include "windows/toolbar/capture_output.h"
#include "windows/toolbar/screenshot_composer.h"
#include "windows/toolbar/toolbar_capture.h"
#include "windows/toolbar/toolbar_utils.h"

namespace quorvel::testing {
namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Checks how fileTimeStamp shortens its fraction: the second argument is read as microseconds, so
// 120456 keeps six digits, 120000 (a whole millisecond) drops to the three digits "120", and 7
// keeps six digits as "000007" because it is not a whole millisecond.
TEST(FileTimeStampTest, MillisecondsAlwaysMicrosecondsOnlyWhenNotZero) {
    std::tm time{};
    // std::tm counts years from 1900 and months from zero, so 125 and 2 give the "2025-03" that
    // the stamps below begin with.
    time.tm_year = 125;
    time.tm_mon = 2;
    time.tm_mday = 7;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    EXPECT_EQ(fileTimeStamp(time, 120456), "2025-03-07T14-05-09.120456");
    EXPECT_EQ(fileTimeStamp(time, 120000), "2025-03-07T14-05-09.120");
    EXPECT_EQ(fileTimeStamp(time, 7), "2025-03-07T14-05-09.000007");
    // The file name puts the stamp between a fixed prefix and the ".png" extension.
    EXPECT_EQ(screenshotFileName("S"), "quorvel_screenshot_S.png");
}

// Checks the order of candidate folders: Pictures, then Documents under the home, then a folder
// under the temporary directory.
TEST(ScreenshotFoldersTest, PicturesThenDocumentsOfTheHomeThenTheTemporaryFolder) {
    // TMPDIR is fixed first so that the last candidate folder is known in every block below.
    const ScopedEnv temporary("TMPDIR", "/scratch/tmp");
    {
        const ScopedEnv home("HOME", "/home/zoë");
        EXPECT_EQ(screenshotFolders(),
                  (std::vector<QString>{"/home/zoë/Pictures/Quorvel", "/home/zoë/Documents/Quorvel",
                                        "/scratch/tmp/Quorvel"}));
    }
    {
        // An empty HOME counts as no home, so USERPROFILE supplies the base of the first folder.
        const ScopedEnv home("HOME", "");
        const ScopedEnv profile("USERPROFILE", "/profiles/ana");
        EXPECT_EQ(screenshotFolders().front(), "/profiles/ana/Pictures/Quorvel");
    }
    const ScopedEnv home("HOME", "");
    const ScopedEnv profile("USERPROFILE", "");
    // With neither variable set, the home-based folders drop out and only TMPDIR's folder remains.
    EXPECT_EQ(screenshotFolders(), std::vector<QString>{"/scratch/tmp/Quorvel"})
        << "without a home only the temporary folder";
    // A relative TMPDIR such as "tmp" is not used; the list falls back to /tmp instead.
    const ScopedEnv relative("TMPDIR", "tmp");
    EXPECT_EQ(screenshotFolders(), std::vector<QString>{"/tmp/Quorvel"})
        << "never a folder relative to the working folder";
}

// What writePngToDisk did in a child process whose files may not grow beyond
// `limit` bytes: "saved <size>" or the failure's text.
std::string writeUnderFileSizeLimit(const QByteArray& data, const QString& folder, rlim_t limit) {
    // The pipe carries the child's result text back, because the size limit and the write both
    // happen in another process.
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    // Forking keeps RLIMIT_FSIZE confined to the child, so the test process and later tests can
    // still write files of any size.
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Soft and hard limits are both set to `limit`, so the child cannot raise the limit again.
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead
        std::string result;
        try {
            // Only the one given folder is offered, so a failure cannot fall through to another
            // folder; on success the size of the saved file is reported.
            const std::string path = writePngToDisk(data, {folder}, "shot.png");
            result = "saved " + std::to_string(QFileInfo(QString::fromStdString(path)).size());
        } catch (const std::exception& error) {
            result = errorText(error);
        }
        const ssize_t written = write(channel[1], result.data(), result.size());
        // The exit code only says whether the whole text went into the pipe; the parent relies on
        // the text it reads, not on the status.
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // The parent must close its own copy of the write end, or the read loop below would never see
    // end-of-file once the child exits.
    close(channel[1]);
    std::string result;
    char buffer[512];
    // Reads in 512-byte pieces until end-of-file, which comes when the child's write end closes at
    // _exit.
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, got);
    close(channel[0]);
    int status = 0;
    // Reaps the child so that no finished process is left behind between table rows.
    waitpid(child, &status, 0);
    return result;
}

TEST(PngWriteTest, UnderAFileSizeLimitTheFileIsWholeOrAnErrorSaysWhyAndLeavesNone) {
    // The limit in bytes for each child's files: rows of 8191 and 8192 bytes fit exactly, while
    // 8193 and 12000 exceed it.
    constexpr rlim_t kLimit = 8192;
    const struct {
        qsizetype size;
        bool fits;
    } table[] = {{kLimit - 1, true}, {kLimit, true}, {kLimit + 1, false}, {12000, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.size);
        QTemporaryDir folder;
        const std::string result =
            writeUnderFileSizeLimit(QByteArray(row.size, 'p'), folder.path(), kLimit);
        if (row.fits) {
            EXPECT_EQ(result, "saved " + std::to_string(row.size));
        } else {
            EXPECT_NE(result.find("Failed to write screenshot PNG to disk: Cannot write "),
                      std::string::npos)
                << result;
            // The reason comes from errno (EFBIG), which the write reports because SIGXFSZ is
            // ignored in the child.
            EXPECT_NE(result.find("File too large"), std::string::npos) << "[" << result << "]";
            // A failed write must not leave a partial file under the final name.
            EXPECT_FALSE(QFile::exists(folder.filePath("shot.png")));
        }
        // Nothing half-written is left beside it either.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), row.fits ? 1 : 0);
    }
}

// A file system as FUSE ones (sshfs) are: neither unnamed files nor renames that
// refuse to replace.
FileNamingCalls fuseLikeCalls() {
    // Starts from the real calls and replaces only the two operations such file systems lack, so
    // writePngToDisk has to take its fallback path.
    FileNamingCalls calls = systemFileNamingCalls();
    // Fails as a file system without unnamed temporary files would, with EINVAL and -1.
    calls.openUnnamed = [](const char*) {
        errno = EINVAL;
        return -1;
    };
    // Fails as a file system whose rename has no "do not replace" flag would.
    calls.renameNoReplace = [](const char*, const char*) {
        errno = EINVAL;
        return -1;
    };
    return calls;
}

// One as those of them without hard links are, `error` being link's answer.
template <int error>
FileNamingCalls withoutHardLinks() {
    // Builds on the FUSE-like calls, so unnamed files, no-replace renames and hard links are all
    // unavailable together.
    FileNamingCalls calls = fuseLikeCalls();
    // `error` is a template argument because a captureless lambda cannot read a runtime value; the
    // table uses EPERM and ENOSYS.
    calls.link = [](const char*, const char*) {
        errno = error;
        return -1;
    };
    return calls;
}

// Tells the writer's hidden temporary name (leading dot) from the final name; the fakes below use
// it to treat those two paths differently.
bool isHidden(const char* path) {
    return QFileInfo(QFile::decodeName(path)).fileName().startsWith('.');
}

// Shots within the same instant: each keeps its own file, none replaces another;
// also where the file system names files only by linking them, or has no links.
TEST(PngWriteTest, ATakenNameGetsTheNextNumberAndNoFileIsReplaced) {
    // Each row runs the same checks over a different set of file-naming calls, from the real
    // system to one with no hard links.
    const struct {
        const char* what;
        FileNamingCalls calls;
    } table[] = {{"system", systemFileNamingCalls()},
                 {"FUSE-like", fuseLikeCalls()},
                 {"no hard links (EPERM)", withoutHardLinks<EPERM>()},
                 {"no hard links (ENOSYS)", withoutHardLinks<ENOSYS>()}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        QTemporaryDir folder;
        // An earlier file already holds "shot.png", so every write below must pick another name.
        QFile earlier(folder.filePath("shot.png"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();

        // The data is given in two pieces, which must land in the file as one "second"; the taken
        // "shot.png" gives "shot_2.png".
        EXPECT_EQ(writePngToDisk({"sec", "ond"}, {folder.path()}, "shot.png", row.calls),
                  folder.filePath("shot_2.png").toStdString());
        // The name "shot_2.png" is now taken as well, so the number goes on to 3.
        EXPECT_EQ(writePngToDisk({"third"}, {folder.path()}, "shot.png", row.calls),
                  folder.filePath("shot_3.png").toStdString());
        // A missing file yields an empty array, so the comparisons below fail instead of stopping
        // the test.
        const auto contents = [&](const char* name) {
            QFile file(folder.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        EXPECT_EQ(contents("shot.png"), "earlier");
        EXPECT_EQ(contents("shot_2.png"), "second");
        EXPECT_EQ(contents("shot_3.png"), "third");
        // Hidden files are listed too, so a leftover dot-named temporary file would make the count
        // 4.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
            << "no temporary file left beside them";
        // Readable as any new file of the user is, not only by its owner.
        EXPECT_EQ(QFileInfo(folder.filePath("shot_2.png")).permissions(),
                  QFileInfo(folder.filePath("shot.png")).permissions());
    }
}

// The hidden file's way, where it goes wrong: what the folder holds afterwards.
TEST(PngWriteTest, WhereTheHiddenFileFailsNothingOfItStaysAndNothingElseGoes) {
    // Turns either result into a string: the saved path on success, the error text on failure.
    const auto written = [](const QString& folder, const FileNamingCalls& calls) {
        try {
            return writePngToDisk({"png"}, {folder}, "shot.png", calls);
        } catch (const std::exception& error) {
            return errorText(error);
        }
    };
    {
        SCOPED_TRACE("the hidden name cannot be opened: a file of another stands there");
        FileNamingCalls calls = fuseLikeCalls();
        // Puts another writer's file at the hidden path and then reports EACCES, as if that file
        // belonged to someone else; the writer must not remove it.
        calls.createNew = [](const char* path) {
            QFile other(QFile::decodeName(path));
            if (other.open(QIODevice::WriteOnly)) other.write("another's");
            errno = EACCES;
            return -1;
        };
        QTemporaryDir folder;
        // The error text carries the system's message for EACCES.
        EXPECT_NE(written(folder.path(), calls).find("Permission denied"), std::string::npos);
        const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        // Exactly one file remains: the planted one, and no final or temporary file from this
        // write.
        ASSERT_EQ(left.size(), 1) << "the other's file stays";
        QFile other(folder.filePath(left.front()));
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), "another's");
    }
    {
        SCOPED_TRACE("the hidden name cannot be removed at the first try after the link");
        FileNamingCalls calls = fuseLikeCalls();
        // Refuses only the first removal of a hidden name, with EBUSY; std::exchange sets the
        // static flag on that first call, so every later call reaches the real unlink.
        calls.unlink = [](const char* path) {
            static bool refused = false;
            if (isHidden(path) && !std::exchange(refused, true)) {
                errno = EBUSY;
                return -1;
            }
            return ::unlink(path);
        };
        QTemporaryDir folder;
        // The write still succeeds under the plain final name, since nothing else holds it.
        EXPECT_EQ(written(folder.path(), calls), folder.filePath("shot.png").toStdString());
        // The refused removal is retried, so only the final name is left linked to the data.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"shot.png"})
            << "no second, hidden link to it";
    }
    {
        SCOPED_TRACE("without hard links, the write under the final name fails");
        FileNamingCalls calls = withoutHardLinks<EPERM>();
        // The final name is made, and its writes find the disk full.
        calls.createNew = [](const char* path) {
            const int made = ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (made < 0 || isHidden(path)) return made;
            ::close(made);
            return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        };
        QTemporaryDir folder;
        // The failure is reported with the system's message for ENOSPC.
        EXPECT_NE(written(folder.path(), calls).find("No space left on device"), std::string::npos);
        // The empty final file from the fake and the hidden one must both be gone after the
        // failure.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << "neither the cut-off file nor the hidden one";
    }
}

TEST(PngWriteTest, WritersOfTheSameNameAtOnceEachGetTheirOwnFile) {
    QTemporaryDir folder;
    // Eight threads ask for the same name at once, so every one but the first must go to a
    // numbered name.
    constexpr int kWriters = 8;
    std::vector<std::string> paths(kWriters);
    {
        // std::jthread joins when the vector leaves this block, so every path is set before the
        // checks below.
        std::vector<std::jthread> writers;
        for (int i = 0; i < kWriters; ++i) {
            // Each thread writes its own index as text and captures `i` by value, so every file's
            // contents show which writer made it.
            writers.emplace_back([&, i] {
                paths[i] = writePngToDisk(QByteArray::number(i), {folder.path()}, "shot.png");
            });
        }
    }
    for (int i = 0; i < kWriters; ++i) {
        QFile file(QString::fromStdString(paths[i]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << paths[i];
        // Each path holds its own writer's bytes, so no writer replaced another's file.
        EXPECT_EQ(file.readAll(), QByteArray::number(i)) << paths[i];
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), kWriters);
}

TEST(ScreenshotFoldersTest, AHomeWhoseNameIsNotUtf8GetsTheFilesItself) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The home's last name ends in the single byte 0xE9, which on its own is not valid UTF-8.
    const QByteArray home = QFile::encodeName(scratch.path()) + "/caf\xe9";
    // The folder is made from the raw bytes, not through a QString that could not hold its name.
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    const ScopedEnv homeVariable("HOME", home);

    // The folders come from the home variable; the returned path is printed if the check below
    // fails.
    const std::string written = writePngToDisk("png", screenshotFolders(), "shot.png");
    struct stat file {};
    // stat on the raw byte path proves the file lies under the very folder that HOME names.
    EXPECT_EQ(::stat((home + "/Pictures/Quorvel/shot.png").constData(), &file), 0) << written;
    // Three bytes: the "png" that was written.
    EXPECT_EQ(file.st_size, 3);
    const std::filesystem::path folder(QFile::encodeName(scratch.path()).toStdString());
    // Scratch must hold only the one home folder; a name converted through Unicode would have
    // created a second folder beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "no sibling folder with a replacement character in its name";
    // Qt cannot remove a name it cannot hold.
    std::filesystem::remove_all(folder);
}

// Decoded by libspng, which checks every chunk's CRC and the stream's Adler-32;
// a null image when it finds a fault.
QImage decodeStrictly(const QByteArray& png) {
    // A fresh context per call; it is freed at the end of every path, since the function has no
    // early return.
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, png.constData(), static_cast<std::size_t>(png.size()));
    spng_ihdr header{};
    std::size_t bytes = 0;
    QImage image;
    // Reads the header first, then the byte count that RGBA8 output needs; a fault in either
    // leaves the image null.
    if (spng_get_ihdr(context, &header) == 0 &&
        spng_decoded_image_size(context, SPNG_FMT_RGBA8, &bytes) == 0) {
        // Format_RGBA8888 has the same byte order as SPNG_FMT_RGBA8, and its rows of width×4 bytes
        // need no padding, so the decoder can write straight into the image's bits.
        image = QImage(static_cast<int>(header.width), static_cast<int>(header.height),
                       QImage::Format_RGBA8888);
        // A decode error, including a bad CRC or Adler-32, empties the image, and a null image
        // never equals the expected one.
        if (spng_decode_image(context, image.bits(), bytes, SPNG_FMT_RGBA8, 0) != 0) image = {};
    }
    spng_ctx_free(context);
    return image;
}

// An opaque image whose pixel values are mixed from x and y, so neighbouring pixels rarely repeat
// and compression gains little.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The top byte is forced on, so every pixel is fully opaque.
            image.setPixel(x, y, 0xFF000000u | ((x * 2654435761u) ^ (y * 40503u)));
        }
    }
    return image;
}

// Checks the encoder through two decoders across flat, noisy, translucent, tall and very wide
// images.
TEST(PngEncoderTest, DecodesToTheSamePixelsWhetherCompressedOrStoredInOneBandOrMany) {
    // Converted to RGB32 so the encoder sees an image without an alpha channel.
    QImage flat = filled(300, 200, kDesktop).convertToFormat(QImage::Format_RGB32);
    QPainter(&flat).fillRect(10, 10, 50, 5, QColor::fromRgba(kInk));
    // Tall enough for a band per core, with rows that differ from band to band.
    QImage tallFlat = filled(97, 1003, kDesktop).convertToFormat(QImage::Format_RGB32);
    // Every seventh row gets one red pixel at column y % 97, so the rows differ all the way down
    // rather than in the first band only.
    for (int y = 0; y < tallFlat.height(); y += 7) tallFlat.setPixel(y % 97, y, kInk);
    // Alpha 128 keeps an alpha channel, so this image takes the translucent path.
    QImage translucent = filled(40, 30, qRgba(255, 0, 0, 128));
    QImage tallTranslucent = filled(31, 700, qRgba(0, 90, 255, 77));
    QPainter(&tallTranslucent).fillRect(3, 300, 20, 200, QColor::fromRgba(kInk));
    // Noise is stored; a row of 22,000 pixels is longer than one stored block.
    for (const QImage& image :
         {flat, noise(300, 200), tallFlat, noise(301, 777), translucent, tallTranslucent,
          filled(5, 1, kInk), noise(1, 65), noise(22000, 40)}) {
        // Names each image by its size, so a failure shows which one broke.
        SCOPED_TRACE(::testing::Message() << image.width() << "x" << image.height());
        const QByteArray png = PngEncoder::encode(image);
        ASSERT_FALSE(png.isEmpty());
        // Both sides are compared in ARGB32, because the two decoders return different formats.
        const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(decodeStrictly(png).convertToFormat(QImage::Format_ARGB32), expected);
        // Qt's own PNG reader must accept the same bytes as libspng does.
        EXPECT_EQ(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32), expected);
    }
    // A 300×200 image of one colour with one small bar stays under 2000 bytes.
    EXPECT_LT(PngEncoder::encode(flat).size(), 2000) << "flat screens compress";
    EXPECT_LT(PngEncoder::encode(tallFlat).size(), 20000) << "in every band";
    // A null image encodes to nothing rather than to an empty picture.
    EXPECT_TRUE(PngEncoder::encode(QImage()).isEmpty());
}

TEST(ScreenshotComposerTest, TheEncodedCompositeHasTheCompositesPixels) {
    // The virtual desktop spans x from -1280 to 320 and y from -200 to 700.
    const Rect virtualBounds = Rect::fromLTWH(-1280, -200, 1600, 900);
    const QImage desktop = noise(1600, 900).convertToFormat(QImage::Format_ARGB32);
    // Ink, half-transparent ink and an empty part; the layer runs off the desktop.
    QImage drawing = filled(700, 500, Qt::transparent);
    {
        QPainter painter(&drawing);
        painter.fillRect(0, 0, 100, 50, QColor::fromRgba(kInk));
        // The layer is placed at virtual (-200, 200) and is 700 wide, so it reaches x = 500, past
        // the desktop's right edge at 320.
        painter.fillRect(50, 20, 600, 300, QColor(10, 200, 30, 100));
    }
    drawing.setOffset(QPoint(-200, 200));
    // A picture at half the desktop's size, so the drawing's placement has to scale with it.
    const QImage halfSize = noise(800, 450);
    for (const QImage& picture : {desktop, halfSize}) {
        // An empty layer stands for a capture without a drawing.
        for (const QImage& layer : {drawing, QImage()}) {
            // The encoded pieces, joined, must decode to exactly the pixels that composite()
            // returns for the same inputs.
            const QByteArray png =
                ScreenshotComposer::encodeComposite(picture, layer, virtualBounds).joined();
            // Compared as RGB32, because the composite has no alpha channel.
            EXPECT_EQ(decodeStrictly(png).convertToFormat(QImage::Format_RGB32),
                      ScreenshotComposer::composite(picture, layer, virtualBounds));
        }
    }
}

TEST(ScreenshotComposerTest, EachDrawingLandsAtItsVirtualDesktopPlace) {
    // A display left of the first one: the virtual desktop starts at x = -1280.
    const Rect virtualBounds = Rect::fromLTWH(-1280, -200, 3200, 1280);
    // The layer covers the whole virtual desktop, so its offset below is the desktop's top-left
    // corner.
    QImage drawing = filled(3200, 1280, Qt::transparent);
    // Image x = -1000 - (-1280) = 280 and image y = 300 - (-200) = 500.
    drawing.setPixel(1280 - 1000, 200 + 300, kInk);  // virtual (-1000, 300)
    drawing.setOffset(QPoint(-1280, -200));
    // The composite places the layer by pixels, so a ratio of 1.5 must not move or resize the
    // mark.
    drawing.setDevicePixelRatio(1.5);  // a layer's ratio does not scale it

    const QImage result =
        ScreenshotComposer::composite(filled(3200, 1280, kDesktop), drawing, virtualBounds);
    EXPECT_EQ(result.size(), QSize(3200, 1280));
    // The picture also starts at the virtual top-left, so the mark lands at picture pixel (280,
    // 500).
    EXPECT_EQ(result.pixel(280, 500), kInk);
    EXPECT_EQ(result.pixel(281, 500), kDesktop);
    // The composite is opaque whatever the layer holds.
    EXPECT_FALSE(result.hasAlphaChannel());

    // On a desktop image at half the size the place scales, the drawing does not.
    QImage mark = filled(100, 100, kInk);
    // Offset (0, 0) is virtual (0, 0), which is picture pixel (1280, 200) at full size and (640,
    // 100) at half size.
    mark.setOffset(QPoint(0, 0));
    const QImage half =
        ScreenshotComposer::composite(filled(1600, 640, kDesktop), mark, virtualBounds);
    // The 100×100 mark keeps its size, so at half scale it covers x 640 to 739 and y 100 to 199,
    // as the four edge checks show.
    EXPECT_EQ(half.pixel(640, 100), kInk);
    EXPECT_EQ(half.pixel(739, 199), kInk);
    EXPECT_EQ(half.pixel(639, 100), kDesktop);
    EXPECT_EQ(half.pixel(740, 199), kDesktop);
}

TEST(ScreenshotComposerTest, CropsInVirtualDesktopCoordinatesClampedToThePicture) {
    // The picture's column 0 is virtual x = -1280, and the virtual right edge is 1920.
    const Rect virtualBounds = Rect::fromLTWH(-1280, 0, 3200, 1080);
    QImage composite = filled(3200, 1080, kDesktop);
    // Virtual (10, 20) lies at picture pixel (1290, 20).
    composite.setPixel(1280 + 10, 20, kInk);  // virtual (10, 20)

    const QImage inside =
        ScreenshotComposer::crop(composite, Rect::fromLTWH(10, 20, 30, 40), virtualBounds);
    // The crop starts at virtual (10, 20), so that marked pixel becomes its top-left.
    EXPECT_EQ(inside.size(), QSize(30, 40));
    EXPECT_EQ(inside.pixel(0, 0), kInk);

    // Clamped to the right edge at 1920 and the bottom at 1080, only 20×80 of the 100×100 request
    // is left.
    const QImage partly =
        ScreenshotComposer::crop(composite, Rect::fromLTWH(1900, 1000, 100, 100), virtualBounds);
    EXPECT_EQ(partly.size(), QSize(20, 80));

    // A request that misses the picture entirely falls back to the whole picture instead of an
    // empty image.
    const QImage outside =
        ScreenshotComposer::crop(composite, Rect::fromLTWH(5000, 0, 100, 100), virtualBounds);
    EXPECT_EQ(outside.size(), composite.size()) << "nothing left: the whole picture";
}

TEST_F(ToolbarCaptureTest, FullScreenWritesOnePngOfTheVirtualScreenWithTheDrawing) {
    const std::string log = captureAndWait();
    // HOME points into scratch, so the first candidate folder is Pictures/Quorvel under it.
    const QString folder = scratch.path() + "/Pictures/Quorvel";
    const QStringList files = filesIn(folder);
    ASSERT_EQ(files.size(), 1) << log;
    // A millisecond stamp, with three more digits only when the microseconds are not a whole
    // millisecond.
    EXPECT_TRUE(QRegularExpression(
                    R"(^quorvel_screenshot_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}(\d{3})?\.png$)")
                    .match(files.front())
                    .hasMatch())
        << files.front().toStdString();
    const std::string path = (folder + "/" + files.front()).toStdString();
    const QImage png(QString::fromStdString(path));
    // The file covers the whole virtual desktop of both displays, 2944 by 1080.
    ASSERT_EQ(png.size(), QSize(kVirtualWidth, 1080));
    EXPECT_EQ(png.pixel(5, 5), kDesktop);
    // The fixture's 10×10 mark starts at (2000, 100), so (2005, 105) falls inside it while (5, 5)
    // shows the desktop.
    EXPECT_EQ(png.pixel(2005, 105), kInk);

    // Left out: the toolbar, then the overlays.
    EXPECT_NE(fake.calls().find("capture_frame_ex([256,512,768] count 3, 0)"), std::string::npos)
        << fake.calls();
    // The log line ends at the path, so the logged path must match the real file exactly.
    EXPECT_NE(log.find("[ToolbarWindow] Screenshot saved: " + path + "\n"), std::string::npos)
        << log;
    EXPECT_EQ(toolbar->snackBar().text().toStdString(), "Saved: " + path);
    // The UI thread's instance was disposed as well as the worker's.
    EXPECT_EQ(fake.calls(),
              "capture_init\ncapture_init\ncapture_frame_ex([256,512,768] count "
              "3, 0)\ncapture_dispose\ncapture_dispose\n");
}

// Each press is a screenshot: those asked for while one runs follow it in turn,
// each into a file of its own.
TEST_F(ToolbarCaptureTest, RequestsWhileOneRunsAreTakenInTurnEachIntoItsOwnFile) {
    // Presses alternate full screen and repeat-last-region; with no region chosen yet, the repeats
    // also take the whole screen.
    constexpr int kPresses = 5;
    const QString folder = scratch.path() + "/Pictures/Quorvel";
    const std::string log = output([&] {
        for (int i = 0; i < kPresses; ++i) {
            toolbar->handleScreenshotMode(i % 2 ? ScreenshotMode::repeatLastRegion
                                                : ScreenshotMode::fullscreen);
        }
        // Waits both for all five files and for the guard to clear, so the last capture has fully
        // ended.
        EXPECT_TRUE(processEventsUntil(
            [&] { return filesIn(folder).size() == kPresses && !toolbar->capture().isCapturing(); },
            10000));
    });
    // One "saved" line and one frame capture per press: none merged, none lost.
    EXPECT_EQ(occurrences(log, "[ToolbarWindow] Screenshot saved: "), std::size_t{kPresses}) << log;
    EXPECT_EQ(occurrences(fake.calls(), "capture_frame_ex"), std::size_t{kPresses});
    for (const QString& file : filesIn(folder)) {
        EXPECT_EQ(QImage(folder + "/" + file).size(), QSize(kVirtualWidth, 1080))
            << file.toStdString();
    }
}

// The toolbar closed while its screenshot is saved: the library it initialised
// on the UI thread is disposed all the same.
TEST_F(ToolbarCaptureTest, AToolbarClosedDuringTheSaveStillDisposesTheLibrary) {
    // The ASSERT inside the lambda returns only from the lambda, not from the test.
    output([&] {
        toolbar->handleScreenshotMode(ScreenshotMode::fullscreen);
        ASSERT_TRUE(toolbar->capture().isCapturing());
        // Destroys the toolbar while its save is still running.
        toolbar.reset();
        // Two disposals: one for the instance made on the UI thread and one for the worker's.
        EXPECT_TRUE(processEventsUntil(
            [&] { return occurrences(fake.calls(), "capture_dispose") == 2; }, 10000))
            << fake.calls();
    });
    // Exactly two initialisations, so neither instance was made again to do the cleanup.
    EXPECT_EQ(occurrences(fake.calls(), "capture_init"), 2u) << fake.calls();
}

TEST_F(ToolbarCaptureTest, EveryFailureIsShownAndTheNextCaptureWorks) {
    // Each case puts the fake or the drawing into one failure and names the message that must be
    // shown for it.
    struct Case {
        std::function<void()> arrange;
        std::string message;
    };
    const std::vector<Case> cases{
        {[&] {
             // A null frame together with an error string makes the frame capture fail.
             fake.setFrame(FakeScreengrab::kNullFrame, 0, 0, 0);
             fake.setError("server gone");
         },
         "Screenshot failed: CaptureException: Capture failed: server gone"},
        {[&] {
             // A nonzero initialisation result shows up in the message with its code.
             fake.setInitResult(4);
             fake.setError("no display");
         },
         "Screenshot failed: CaptureException: Failed to initialize capture: no display (code: 4)"},
        {[&] { drawingFails = true; }, "Screenshot failed: Bad state: Drawing capture failed"},
    };
    // Each failure must show its message, write no file, and leave the next case a working setup.
    for (const Case& c : cases) {
        c.arrange();
        const std::string log = captureAndWait();
        EXPECT_EQ(toolbar->snackBar().text().toStdString(), c.message);
        EXPECT_NE(log.find("[ToolbarWindow] " + c.message), std::string::npos) << log;
        EXPECT_TRUE(filesIn(scratch.path() + "/Pictures/Quorvel").isEmpty());
        // Back to a working library and drawing.
        fake.reset();
        // The same steps as SetUp, so the next case starts from a working frame.
        fake.setFrame(FakeScreengrab::kPixels, kVirtualWidth, 1080, kVirtualWidth * 4);
        drawingFails = false;
    }
    // After every failure, a normal capture still writes its file.
    captureAndWait();
    EXPECT_EQ(filesIn(scratch.path() + "/Pictures/Quorvel").size(), 1);
}

// A plain file where a folder should be: the folder cannot be made, even by root.
void blockFolder(const QString& path) {
    // Makes the parent folders, then an empty plain file at `path`, so no folder can ever be made
    // there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST_F(ToolbarCaptureTest, UnwritableFoldersFallThroughToTheNextAndAllFailingIsShown) {
    // Blocks Pictures, so Pictures/Quorvel cannot be made and Documents/Quorvel is used.
    blockFolder(scratch.path() + "/Pictures");
    captureAndWait();
    EXPECT_EQ(filesIn(scratch.path() + "/Documents/Quorvel").size(), 1);

    // Removes the file just saved, then blocks the folder itself with a plain file of the same
    // name.
    QDir(scratch.path() + "/Documents/Quorvel").removeRecursively();
    blockFolder(scratch.path() + "/Documents/Quorvel");
    const std::string toTemporary = captureAndWait();
    EXPECT_EQ(filesIn(scratch.path() + "/tmp/Quorvel").size(), 1) << toTemporary;

    QDir(scratch.path() + "/tmp/Quorvel").removeRecursively();
    // With the third and last folder blocked, every candidate fails and the error is shown.
    blockFolder(scratch.path() + "/tmp/Quorvel");
    const std::string log = captureAndWait();
    const std::string shown = toolbar->snackBar().text().toStdString();
    // rfind from position 0 is a prefix check; the folder name follows in the message.
    EXPECT_EQ(shown.rfind("Screenshot failed: Bad state: Failed to write screenshot PNG to disk: "
                          "Cannot create the folder ",
                          0),
              0u)
        << shown;
}

TEST_F(ToolbarCaptureTest, AHomeFolderWithCharactersOutsideAsciiGivesTheRightPath) {
    const QString unicodeHome = scratch.path() + "/Zoë Ünïcode 写真";
    // HOME is set to the folder name's local 8-bit encoding, as the environment holds bytes.
    const ScopedEnv homeForThisTest("HOME", QFile::encodeName(unicodeHome));
    const std::string log = captureAndWait();
    const QStringList files = filesIn(unicodeHome + "/Pictures/Quorvel");
    ASSERT_EQ(files.size(), 1) << log;
    const QString path = unicodeHome + "/Pictures/Quorvel/" + files.front();
    // The logged path must show the non-ASCII characters unchanged.
    EXPECT_NE(log.find("Screenshot saved: " + path.toStdString()), std::string::npos) << log;
    EXPECT_FALSE(QImage(path).isNull());
}

// With a region chosen, the repeat is cropped to it (see the cropped mode's test).
TEST_F(ToolbarCaptureTest, RepeatLastRegionWithoutARegionTakesTheWholeScreen) {
    captureAndWait(ScreenshotMode::repeatLastRegion);
    const QString folder = scratch.path() + "/Pictures/Quorvel";
    const QStringList files = filesIn(folder);
    ASSERT_EQ(files.size(), 1);
    // With no region chosen, the repeat takes the whole virtual desktop.
    EXPECT_EQ(QImage(folder + "/" + files.front()).size(), QSize(kVirtualWidth, 1080));
}

// The frozen desktop's capture never runs beside another capture of the library.
TEST_F(ToolbarCaptureTest, NoFreezeWhileAnotherCaptureRuns) {
    output([&] {
        toolbar->handleScreenshotMode(ScreenshotMode::fullscreen);
        ASSERT_TRUE(toolbar->capture().isCapturing());
        // Starts true, so a false after the call shows the freeze really returned its refusal.
        bool frozen = true;
        // The check right after detachTask needs the refusal to come without the event loop
        // running, while the first capture is still under way.
        detachTask(
            [&]() -> QCoro::Task<> {
                frozen = co_await toolbar->capture().captureFullDesktopScreenshot();
            }(),
            "test", "the freeze");
        EXPECT_FALSE(frozen);
        // Lets the first capture finish inside the output capture, so its log does not spill into
        // later tests.
        processEventsUntil(
            [&] { return !filesIn(scratch.path() + "/Pictures/Quorvel").isEmpty(); });
    });
    EXPECT_FALSE(state.fullDesktopImage);
    // Only the full-screen capture reached the library.
    EXPECT_EQ(occurrences(fake.calls(), "capture_frame_ex("), 1u) << fake.calls();
}

TEST_F(ToolbarCaptureTest, TheLastMessageIsLeftOutOfTheNextCapture) {
    captureAndWait();
    ASSERT_TRUE(toolbar->snackBar().isShowing());
    // The message's window, which the next capture must leave out.
    const auto message = toolbar->snackBar().nativeHandle();
    captureAndWait();
    // The message's handle follows 256 in the exclusion list, which grows from three windows to
    // four.
    EXPECT_NE(fake.calls().find("[256," + std::to_string(*message) + ",512,768] count 4"),
              std::string::npos)
        << fake.calls();
}

// A path too long for the file system in a failure: the message wraps within the
// screen, so the reason at its end stays readable.
TEST_F(ToolbarTest, ALongMessageWrapsWithinTheScreenAndKeepsItsReason) {
    announceWindows();
    makeToolbar();
    // 600 characters of path make the message far wider than a screen unless it wraps.
    const QString message = "Recording failed: /home/" + QString(600, 'x') +
                            "/quorvel_recording.mp4: File name too long";
    toolbar->snackBar().show(message);
    EXPECT_EQ(toolbar->snackBar().text(), message);
    const QLabel* shown = nullptr;
    // Finds the visible top-level label that shows the message's reason at its end.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* label = qobject_cast<QLabel*>(widget);
        if (label && label->isVisible() && label->text().contains("File name too long"))
            shown = label;
    }
    ASSERT_NE(shown, nullptr);
    const QRect screen = toolbar->window()->screen()->availableGeometry();
    // The whole label, frame included, lies within the screen's available area.
    EXPECT_TRUE(screen.contains(shown->frameGeometry()))
        << shown->frameGeometry().width() << " wide at " << shown->frameGeometry().x();
}

TEST_F(ToolbarTest, WithoutTheHotkeyLibraryTheToolbarStartsAndItsKeysWork) {
    announceWindows();
    // No keyhook library is present, so the hotkey service fails to load and says so in the log.
    const std::string log = output([&] { makeToolbar(); });
    EXPECT_NE(log.find("[ToolbarWindow] System-wide hotkeys unavailable: Unsupported operation: "
                       "Could not load libkeyhook.so"),
              std::string::npos)
        << log;
    EXPECT_FALSE(hotkeys.isInitialized());
    // Escape on the toolbar switches the draw tool back to the cursor, whether or not hotkeys
    // work.
    state.setTool(Tools::draw);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(toolbar.get(), &escape);
    EXPECT_EQ(state.currentTool(), Tools::cursor);
}

// A second Quorvel on the display holds the hotkeys: this one says so in its log
// and once beside the toolbar, and goes on without them.
TEST_F(ToolbarTest, HotkeysHeldByAnotherProgramAreSaidOnceInTheLogAndBesideTheToolbar) {
    // A keyhook library that loads, unlike the previous test's.
    FakeKeyhookLibrary fake{FAKE_KEYHOOK_PATH};
    fake.setInitResult(KEYHOOK_OK);
    // Every screenshot hotkey reports that another program holds it.
    for (const auto& [id, keyCode] : Keyhook::screenshotHotkeyKeycodes) {
        fake.setRegisterResult(id, KEYHOOK_ERROR_HELD);
    }
    Keyhook keyhook{{FAKE_KEYHOOK_PATH}};
    // A hotkey service over this library, handed to the toolbar instead of the fixture's own.
    HotkeyService heldHotkeys{state, keyhook};
    const std::string notice =
        "System-wide hotkeys unavailable: Ctrl+Alt+Shift+1, 2, 3, 4, 5 are held by another "
        "program";
    announceWindows();

    const std::string log = output([&] {
        makeToolbar(&heldHotkeys);
        // The notice is shown beside the toolbar after start-up, so the loop waits for it.
        EXPECT_TRUE(processEventsUntil([&] { return toolbar->snackBar().isShowing(); }));
    });

    EXPECT_EQ(toolbar->snackBar().text().toStdString(), notice);
    const std::size_t logged = log.find("[ToolbarWindow] " + notice);
    ASSERT_NE(logged, std::string::npos) << log;
    // A second search, starting after the first match, finds nothing, so the notice is logged
    // once.
    EXPECT_EQ(log.find(notice, logged + notice.size()), std::string::npos) << log;
    EXPECT_TRUE(heldHotkeys.isInitialized());

    // Sized and placed again, the toolbar does not say it twice.
    toolbar->snackBar().show("Saved: /tmp/a.png");
    // Counts the placements so far, so the wait below catches the one that rotate() causes.
    const std::size_t placements = host.callsOf("setWindowBounds").size();
    toolbar->rotate();
    waitForCalls("setWindowBounds", placements + 1);
    finishPendingCalls();
    // After being sized and placed again, the other message stays and the notice does not return.
    EXPECT_EQ(toolbar->snackBar().text().toStdString(), "Saved: /tmp/a.png");
}

// --- The cropped mode and the immediate capture ---

class CaptureModeFlowTest : public ToolbarCaptureTest {
  protected:
    void SetUp() override {
        ToolbarCaptureTest::SetUp();
        // A tool other than the screenshot tool, so expectBackToDraw can check that the modes hand
        // it back.
        toolbar->toggleTool(Tools::draw);
    }

    // Hotkey 2, up to the selection.
    std::string startCropped() {
        // Waits until the selection mode is on, that is, after its capture has finished.
        return output([&] {
            toolbar->handleScreenshotMode(ScreenshotMode::cropped);
            EXPECT_TRUE(processEventsUntil([&] { return state.screenshotToolMode(); }));
        });
    }
    // Hotkey 5, up to the selection on the frozen picture.
    std::string startImmediate() {
        return output([&] {
            toolbar->handleScreenshotMode(ScreenshotMode::immediateCapture);
            EXPECT_TRUE(processEventsUntil([&] { return state.immediateCaptureMode(); }));
        });
    }
    // What an overlay reports at the end of a drag.
    std::string drag(Point from, Point to, const QString& folderWithFile = {}) {
        return output([&] {
            // The same calls an overlay makes for a drag: start, move, then finish.
            state.captureModes.startGlobalSelection(from);
            state.captureModes.updateGlobalSelection(to);
            state.captureModes.completeGlobalSelection();
            settle(folderWithFile);
        });
    }
    // Runs the event loop until the file is there (or a while, without one).
    void settle(const QString& folderWithFile) {
        // Without an expected file, the event loop just runs for a short while.
        if (folderWithFile.isEmpty()) {
            processEventsUntil([] { return false; }, 100);
        } else {
            EXPECT_TRUE(processEventsUntil([&] { return !filesIn(folderWithFile).isEmpty(); }));
            // A short extra run after the file appears, so the steps after the save finish before
            // the checks.
            processEventsUntil([] { return false; }, 20);
        }
    }
    QImage onlyPicture() {
        const QStringList files = filesIn(pictures());
        EXPECT_EQ(files.size(), 1);
        // With no file, a null image makes the checks fail instead of reading a missing path.
        return files.isEmpty() ? QImage() : QImage(pictures() + "/" + files.front());
    }
    QString pictures() const { return scratch.path() + "/Pictures/Quorvel"; }

    // After any capture mode ends: the draw tool back, no pass-through override, no mode left and
    // no stored image.
    void expectBackToDraw() {
        EXPECT_EQ(state.currentTool(), Tools::draw);
        EXPECT_EQ(toolbar->selectedTool(), Tools::draw);
        EXPECT_FALSE(service.passthroughOverrideActive());
        EXPECT_FALSE(state.screenshotToolMode());
        EXPECT_FALSE(state.immediateCaptureMode());
        EXPECT_FALSE(state.selectionImage);
        EXPECT_FALSE(state.fullDesktopImage);
    }
};

TEST_F(CaptureModeFlowTest, DraggedRegionIsCutFromAFreshCaptureWithoutTheDrawing) {
    startCropped();
    // The selection's picture is captured before the drag starts.
    EXPECT_TRUE(state.selectionImage);
    EXPECT_EQ(state.currentTool(), Tools::screenshot);
    EXPECT_TRUE(service.passthroughOverrideActive());

    // The drag runs up and to the left; the rectangle is normalised to 1990,90 to 2030,120, a
    // 40×30 area.
    const std::string log = drag({2030, 120}, {1990, 90}, pictures());
    const QImage png = onlyPicture();
    ASSERT_EQ(png.size(), QSize(40, 30)) << log;
    // The drawing's mark at (2000, 100) is not in a region result.
    EXPECT_EQ(png.pixel(10, 10), kDesktop);
    // The drawing's mark at virtual (2000, 100) would be at (10, 10) in this crop, and it is
    // absent because the region is captured without the drawing.
    for (const char* line :
         {"[ToolbarWindow] Global selection rect: Rect.fromLTRB(1990.0, 90.0, 2030.0, 120.0)",
          "[ToolbarWindow] Full desktop image size: 2944x1080",
          "[ToolbarWindow] Virtual screen bounds: Rect.fromLTRB(0.0, 0.0, 2944.0, 1080.0)",
          "[ToolbarWindow] Scale factors: 1.0 x 1.0",
          "[ToolbarWindow] Crop rect in image coords: Rect.fromLTRB(1990.0, 90.0, 2030.0, 120.0)",
          "[ToolbarWindow] Multi-display screenshot saved: "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The toolbar and every overlay are left out of the region's capture.
    EXPECT_NE(fake.calls().rfind("capture_frame_ex([256,512,768] count 3, 0)"),
              fake.calls().find("capture_frame_ex([256,512,768] count 3, 0)"))
        << fake.calls();
    // The region is kept for repeat-last-region.
    EXPECT_EQ(state.captureModes.lastScreenshotRegion(), (Rect{1990, 90, 2030, 120}));
    expectBackToDraw();

    // Repeating the region takes the same area, now with the drawing.
    QDir(pictures()).removeRecursively();
    // The repeat crops the same 40×30 area from a capture that does include the drawing, so (10,
    // 10) is ink.
    captureAndWait(ScreenshotMode::repeatLastRegion);
    const QImage again = onlyPicture();
    ASSERT_EQ(again.size(), QSize(40, 30));
    EXPECT_EQ(again.pixel(10, 10), kInk);
}

TEST_F(CaptureModeFlowTest, PickedWindowIsItsOwnPictureWithTheDrawingOverIt) {
    ::WindowInfo probe{};
    // A window record for handle 0x500 whose bounds match the region used below.
    probe.hwnd = 0x500;
    probe.left = 1990;
    probe.top = 90;
    probe.right = 2030;
    probe.bottom = 120;
    fake.setWindows({probe});
    startCropped();
    // The next frame is the window's own size, 40×30, with 40×4 = 160 bytes per row.
    fake.setFrame(FakeScreengrab::kPixels, 40, 30, 160);
    fake.fill(kDesktop);
    const std::string log = output([&] {
        // Picking a window passes its handle, so that window is captured on its own.
        state.captureModes.choose(Rect{1990, 90, 2030, 120}, 0x500);
        settle(pictures());
    });
    const QImage png = onlyPicture();
    ASSERT_EQ(png.size(), QSize(40, 30)) << log;
    // The drawing's mark is laid over the window's picture at (10, 10), while (5, 5) keeps the
    // window's colour.
    EXPECT_EQ(png.pixel(10, 10), kInk);
    EXPECT_EQ(png.pixel(5, 5), kDesktop);
    EXPECT_NE(log.find("[ToolbarWindow] Window screenshot saved: "), std::string::npos) << log;
    expectBackToDraw();

    // A window without a record: the user is told, and the mode still ends.
    startCropped();
    output([&] {
        // 0x999 has no record; the message shows the handle in decimal, 2457.
        state.captureModes.choose(Rect{0, 0, 1, 1}, 0x999);
        settle({});
    });
    EXPECT_EQ(toolbar->snackBar().text().toStdString(),
              "Screenshot failed: Bad state: Could not get window info for hwnd: 2457");
    expectBackToDraw();
}

TEST_F(CaptureModeFlowTest, EscapeOrACancelledSelectionLeavesNoFileAndTheToolBack) {
    startCropped();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(toolbar.get(), &escape);
    settle({});
    expectBackToDraw();

    startCropped();
    // Cancelling a selection returns to the tool just as Escape does.
    state.captureModes.cancel();  // a right-click on an overlay
    settle({});
    expectBackToDraw();
    EXPECT_TRUE(filesIn(pictures()).isEmpty());
}

TEST_F(CaptureModeFlowTest, RegionOffTheScreenSavesNothingAndShowsNothing) {
    startCropped();
    // The drag lies wholly outside the virtual desktop, so there is nothing to crop.
    const std::string log = drag({5000, 5000}, {5100, 5100});
    EXPECT_TRUE(filesIn(pictures()).isEmpty()) << log;
    // A region with nothing in it ends silently, with no error shown.
    EXPECT_FALSE(toolbar->snackBar().isShowing());
    expectBackToDraw();
}

TEST_F(CaptureModeFlowTest, HotkeyDuringTheSelectionStartsAgainAndKeepsTheToolToGoBackTo) {
    startCropped();
    // A second press while selecting starts over, but keeps draw as the tool to return to rather
    // than the screenshot tool.
    startCropped();
    EXPECT_EQ(state.currentTool(), Tools::screenshot);
    EXPECT_TRUE(state.selectionImage);
    drag({10, 10}, {50, 50}, pictures());
    expectBackToDraw();
}

TEST_F(CaptureModeFlowTest, AToolChosenWhileTheSelectionStartsStays) {
    output([&] {
        toolbar->handleScreenshotMode(ScreenshotMode::cropped);
        // A tool chosen before the selection's capture completes wins: the mode is dropped once
        // the capture finishes.
        toolbar->toggleTool(Tools::line);
        processEventsUntil([&] { return !toolbar->capture().isCapturing(); });
        processEventsUntil([] { return false; }, 50);
    });
    EXPECT_EQ(state.currentTool(), Tools::line);
    EXPECT_FALSE(state.screenshotToolMode());
    EXPECT_FALSE(state.selectionImage);
}

TEST_F(CaptureModeFlowTest, FailedCaptureForTheSelectionIsShownAndEntersNoMode) {
    // The capture taken for the selection fails before any mode is entered.
    fake.setFrame(FakeScreengrab::kNullFrame, 0, 0, 0);
    fake.setError("server gone");
    const std::string log = output([&] {
        toolbar->handleScreenshotMode(ScreenshotMode::cropped);
        processEventsUntil([&] { return toolbar->snackBar().isShowing(); });
        processEventsUntil([] { return false; }, 20);
    });
    EXPECT_EQ(toolbar->snackBar().text().toStdString(),
              "Screenshot failed: CaptureException: Capture failed: server gone");
    EXPECT_NE(log.find("[ToolbarWindow] Screenshot capture for selection failed: "),
              std::string::npos)
        << log;
    // The mode does not stay half-started after the failure.
    EXPECT_FALSE(state.screenshotToolModeStarting());
    EXPECT_EQ(state.currentTool(), Tools::draw);
}

TEST_F(CaptureModeFlowTest, ImmediateCaptureCropsTheFrozenPictureOnly) {
    startImmediate();
    ASSERT_TRUE(state.fullDesktopImage);
    // The frozen picture's bounds equal the whole virtual desktop.
    EXPECT_EQ(state.fullDesktopBounds, (Rect{0, 0, 2944, 1080}));
    // No drag before the user makes one: a click picks a window.
    EXPECT_EQ(state.globalSelectionStart(), std::nullopt);
    EXPECT_TRUE(service.passthroughOverrideActive());
    // The desktop changes after the freeze: the file has the frozen colour.
    fake.fill(0xFF00FF00);
    const std::string log = drag({1990, 90}, {2030, 120}, pictures());
    const QImage png = onlyPicture();
    ASSERT_EQ(png.size(), QSize(40, 30)) << log;
    // The frozen colour, and at (10, 10) no mark either: the frozen picture holds no drawing.
    EXPECT_EQ(png.pixel(10, 10), kDesktop);
    EXPECT_NE(log.find("[ToolbarWindow] Cropped screenshot saved: "), std::string::npos) << log;
    // One capture only, on the UI thread, without the application's windows.
    EXPECT_EQ(fake.calls(),
              "capture_init\ncapture_frame_ex([256,512,768] count 3, 0)\n"
              "capture_dispose\n");
    // One initialisation, one frame and one disposal: the crop comes from the frozen picture, not
    // from a second capture.
    expectBackToDraw();
    EXPECT_FALSE(state.globalSelectionActive());

    // A picked window's rectangle is cropped the same way.
    QDir(pictures()).removeRecursively();
    // With a window picked, its rectangle 100,100 to 130,120 is cut from the frozen picture,
    // 30×20.
    startImmediate();
    output([&] {
        state.captureModes.choose(Rect{100, 100, 130, 120}, 0x500);
        settle(pictures());
    });
    EXPECT_EQ(onlyPicture().size(), QSize(30, 20));
    expectBackToDraw();
}

TEST_F(CaptureModeFlowTest, SecondImmediateRequestWhileFreezingKeepsTheToolToGoBackTo) {
    output([&] {
        toolbar->handleScreenshotMode(ScreenshotMode::immediateCapture);
        // A second request while the first is still freezing must not record the screenshot tool
        // as the one to return to.
        toolbar->handleScreenshotMode(ScreenshotMode::immediateCapture);
        EXPECT_TRUE(processEventsUntil([&] { return state.immediateCaptureMode(); }));
        processEventsUntil([] { return false; }, 50);
    });
    ASSERT_TRUE(state.fullDesktopImage);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(toolbar.get(), &escape);
    expectBackToDraw();
}

TEST_F(CaptureModeFlowTest, ImmediateCaptureEndsCleanlyOnCancelMissOrFailure) {
    startImmediate();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(toolbar.get(), &escape);
    expectBackToDraw();

    startImmediate();
    // A drag at negative coordinates misses the desktop, which starts at 0,0.
    drag({-500, -500}, {-400, -400});
    EXPECT_TRUE(filesIn(pictures()).isEmpty());
    EXPECT_FALSE(toolbar->snackBar().isShowing());
    expectBackToDraw();

    // Initialisation fails, so the freeze never happens and the error is shown instead.
    fake.setInitResult(4);
    fake.setError("no display");
    const std::string log = output([&] {
        toolbar->handleScreenshotMode(ScreenshotMode::immediateCapture);
        processEventsUntil([&] { return toolbar->snackBar().isShowing(); });
    });
    EXPECT_EQ(toolbar->snackBar().text().toStdString(),
              "Screenshot failed: CaptureException: Failed to initialize capture: no display "
              "(code: 4)");
    expectBackToDraw();
}

// A mode's hotkey while another mode selects ends the first and starts its own;
// once it ends no mode is left and the tool is back.
TEST_F(CaptureModeFlowTest, AnotherModesHotkeyEndsTheSelectionAndTheLastOneCounts) {
    startCropped();
    // The immediate mode's hotkey ends the cropped selection, dropping its mode and picture, while
    // the tool stays screenshot.
    startImmediate();
    // The cropped mode's state is gone before the immediate mode's drag begins.
    EXPECT_FALSE(state.screenshotToolMode());
    EXPECT_FALSE(state.selectionImage);
    EXPECT_EQ(state.currentTool(), Tools::screenshot);
    const std::string log = drag({1990, 90}, {2030, 120}, pictures());
    // The drag is handled by the immediate mode, whose log line says "Cropped".
    EXPECT_NE(log.find("[ToolbarWindow] Cropped screenshot saved: "), std::string::npos) << log;
    EXPECT_EQ(onlyPicture().size(), QSize(40, 30));
    expectBackToDraw();
    EXPECT_EQ(state.captureModes.selection(), CaptureSelection::none);

    // And the other way round, ended by Escape.
    startImmediate();
    // In the other order, the cropped hotkey drops the frozen picture of the immediate mode.
    startCropped();
    EXPECT_FALSE(state.fullDesktopImage);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(toolbar.get(), &escape);
    settle({});
    expectBackToDraw();
    EXPECT_EQ(state.captureModes.selection(), CaptureSelection::none);
}

}  // namespace
}  // namespace quorvel::testing
