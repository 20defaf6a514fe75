// The toolbar's recording: the FFmpeg check and its dialog, the output path.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <string>
#include <vector>

#include "fake_ffmpeg.h"
#include "scoped_env.h"
#include "toolbar_fixture.h"
#include "windows/toolbar/ffmpeg_required_dialog.h"
#include "windows/toolbar/toolbar_video_recording.h"

namespace quorvel::testing {
namespace {

// Receives what the desktop services would hand to the browser.
class BrowserStandIn : public QObject {
    Q_OBJECT

  public:
    BrowserStandIn() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler("https"); }

    std::vector<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

QStringList labelsOf(const QWidget& dialog) {
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.push_back(label->text());
    return texts;
}

QPushButton* buttonOf(const QWidget& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

class FfmpegRequiredTest : public ToolbarTest {
  protected:
    void SetUp() override {
        announceWindows();
        makeToolbar();
    }

    // Presses the recording key and waits for the dialog.
    FfmpegRequiredDialog* pressForDialog() {
        toolbar->handleScreenshotMode(ScreenshotMode::videoRecording);
        EXPECT_TRUE(processEventsUntil([this] {
            return toolbar->ffmpegRequiredDialog() && toolbar->ffmpegRequiredDialog()->isVisible();
        }));
        return toolbar->ffmpegRequiredDialog();
    }

    FakeFfmpeg ffmpeg;
};

TEST_F(FfmpegRequiredTest, MissingOrFailingFfmpegShowsTheDialogOnEveryPressAfterOneCheck) {
    for (const bool installedButFailing : {false, true}) {
        SCOPED_TRACE(installedButFailing ? "failing" : "missing");
        toolbar = nullptr;
        makeToolbar();
        if (installedButFailing) ffmpeg.install(1);
        const Tools toolBefore = state.currentTool().value_or(Tools::cursor);

        FfmpegRequiredDialog* dialog = pressForDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(toolbar->ffmpegAvailable(), false);
        EXPECT_EQ(dialog->windowTitle(), "FFmpeg Required");
        // A window of its own above everything, modal for the toolbar's window only.
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        const QStringList lines = labelsOf(*dialog);
        EXPECT_EQ(lines.front(), "Video recording requires FFmpeg to be installed on Linux.");
        EXPECT_TRUE(lines.contains("Debian, Ubuntu: sudo apt install ffmpeg"))
            << lines.join("|").toStdString();
        ASSERT_NE(buttonOf(*dialog, "OK"), nullptr);
        ASSERT_NE(buttonOf(*dialog, "Download FFmpeg"), nullptr);
        // Nothing of a capture mode.
        EXPECT_FALSE(state.videoRecordingToolMode());
        EXPECT_EQ(state.currentTool().value_or(Tools::cursor), toolBefore);

        buttonOf(*dialog, "OK")->click();
        EXPECT_TRUE(processEventsUntil([this] { return !toolbar->ffmpegRequiredDialog(); }));

        // Installing FFmpeg now takes effect only after a restart, as the dialog says.
        ffmpeg.install(0);
        const int runs = ffmpeg.runs();
        ASSERT_NE(pressForDialog(), nullptr);
        EXPECT_EQ(ffmpeg.runs(), runs) << "no second check";
        // A press while it shows keeps the one dialog.
        FfmpegRequiredDialog* shown = toolbar->ffmpegRequiredDialog();
        EXPECT_EQ(pressForDialog(), shown);
        ffmpeg.remove();
    }
}

TEST_F(FfmpegRequiredTest, DownloadClosesTheDialogAndOpensTheDownloadPage) {
    BrowserStandIn browser;
    FfmpegRequiredDialog* dialog = pressForDialog();
    ASSERT_NE(dialog, nullptr);
    buttonOf(*dialog, "Download FFmpeg")->click();
    EXPECT_TRUE(processEventsUntil([this] { return !toolbar->ffmpegRequiredDialog(); }));
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened.front(), QUrl("https://ffmpeg.org/download.html"));
}

TEST(VideoOutputPathTest, FirstFolderThatCanBeMadeElseTheTemporaryFolderItself) {
    QTemporaryDir scratch;
    const ScopedEnv home("HOME", scratch.path().toLocal8Bit());
    const ScopedEnv temporary("TMPDIR", (scratch.path() + "/tmp").toLocal8Bit());
    const QRegularExpression name(
        R"(/quorvel_recording_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}(\d{3})?\.mp4$)");
    // A file where the folder would be.
    const auto block = [&](const QString& folder) {
        QDir(scratch.filePath(folder)).removeRecursively();
        QDir().mkpath(QFileInfo(scratch.filePath(folder)).absolutePath());
        QFile file(scratch.filePath(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const auto folderOf = [&](const std::string& path) {
        EXPECT_TRUE(name.match(QString::fromStdString(path)).hasMatch()) << path;
        return QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    };

    std::string path = generateVideoOutputPath();
    EXPECT_EQ(folderOf(path), scratch.filePath("Pictures/Quorvel").toStdString());
    EXPECT_TRUE(QFileInfo(scratch.filePath("Pictures/Quorvel")).isDir());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "the recorder writes the file";

    block("Pictures");
    EXPECT_EQ(folderOf(generateVideoOutputPath()),
              scratch.filePath("Documents/Quorvel").toStdString());
    block("Documents/Quorvel");
    EXPECT_EQ(folderOf(generateVideoOutputPath()), scratch.filePath("tmp/Quorvel").toStdString());
    block("tmp/Quorvel");
    EXPECT_EQ(folderOf(generateVideoOutputPath()), scratch.filePath("tmp").toStdString());
}

}  // namespace
}  // namespace quorvel::testing

#include "toolbar_video_recording_test.moc"
