/*
 * Builds the FFmpeg install notice. lines() picks the platform's text at compile time, labelFor
 * turns each line into a selectable label styled by its Line::Style, and the constructor stacks
 * those labels above an OK button and a download button.
 */
#include "windows/toolbar/ffmpeg_required_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ffmpeg_check.h"
#include "windows/toolbar/toolbar_utils.h"

namespace quorvel {
namespace {

using Style = FfmpegRequiredDialog::Line::Style;

#ifdef _WIN32
constexpr char kInstallerPage[] = "https://www.gyan.dev/ffmpeg/builds/";
constexpr char kWingetPackage[] = "Gyan.FFmpeg";
#endif

// Normal lines keep the label's default font. Emphasised ones are bold, and deemphasised ones are
// grey at 85% of the point size, so 10 pt becomes 8.5 pt.
QLabel* labelFor(const FfmpegRequiredDialog::Line& line, QWidget* parent) {
    auto* label = new QLabel(line.text, parent);
    // The commands can be copied from the dialog.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    if (line.style == Style::emphasised) font.setBold(true);
    if (line.style == Style::deemphasised) {
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setStyleSheet("color: grey;");
    }
    label->setFont(font);
    return label;
}

}  // namespace

std::vector<FfmpegRequiredDialog::Line> FfmpegRequiredDialog::lines() {
#ifdef _WIN32
    // Entries given only a text take Style::normal from Line's default member value.
    return {
        {"Video recording requires FFmpeg to be installed on Windows.", Style::emphasised},
        {"To install FFmpeg:"},
        {"Easiest method - GUI installer:"},
        {QString("1. Download from ") + kInstallerPage},
        {"2. Run the installer (ignore \"unknown publisher\")"},
        {"3. Accept the license and install"},
        {"4. Restart Quorvel"},
        {"Alternative - Windows Package Manager:"},
        {QString("Run as Admin: winget install --id=") + kWingetPackage + " -e"},
        {"Alternatively, you can use Windows Game Bar (Win + G) for screen recording.",
         Style::deemphasised},
    };
#else
    return {
        {"Video recording requires FFmpeg to be installed on Linux.", Style::emphasised},
        {"To install FFmpeg:"},
        {"Debian, Ubuntu: sudo apt install ffmpeg"},
        {"Fedora: sudo dnf install ffmpeg"},
        {"Arch Linux: sudo pacman -S ffmpeg"},
        {"openSUSE: sudo zypper install ffmpeg"},
        {"Other systems: download it from " + downloadAddress()},
        {"Then restart Quorvel"},
        {"Quorvel runs the program \"ffmpeg\" found in the folders of PATH.", Style::deemphasised},
    };
#endif
}

QString FfmpegRequiredDialog::downloadAddress() {
    // On Linux the same address FfmpegCheck holds is shown in the text, read as Latin-1.
    return QString::fromLatin1(FfmpegCheck::kDownloadAddress);
}

FfmpegRequiredDialog::FfmpegRequiredDialog(QWidget* toolbar)
    : QDialog(toolbar, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle(kTitle);
    // WindowModal blocks input only to the toolbar's window chain, not to other top-level windows
    // of the application.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    for (const Line& line : lines()) layout->addWidget(labelFor(line, this));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(kOkText, QDialogButtonBox::AcceptRole);
    // ActionRole does not close the dialog by itself, so the click handler closes it before
    // opening the page.
    QPushButton* download = buttons->addButton(kDownloadText, QDialogButtonBox::ActionRole);
    // As the default button, OK is the one Enter presses.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(download, &QPushButton::clicked, this, [this] {
        // With WA_DeleteOnClose the dialog is deleted only after this handler returns;
        // downloadAddress is static and needs nothing of it.
        close();
        launchUrlInBrowser(downloadAddress());
    });
    layout->addWidget(buttons);
}

}  // namespace quorvel
