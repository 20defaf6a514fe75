#pragma once

#include <QDialog>
#include <QString>
#include <vector>

namespace quorvel {

// Tells the user that recordings need the FFmpeg program and how to install it on
// this platform. A window of its own that stays above the toolbar and the
// overlays; "OK" closes it, "Download FFmpeg" closes it and opens the download
// page in the browser.
class FfmpegRequiredDialog : public QDialog {
  public:
    static constexpr char kTitle[] = "FFmpeg Required";
    static constexpr char kOkText[] = "OK";
    static constexpr char kDownloadText[] = "Download FFmpeg";

    struct Line {
        enum class Style { emphasised, normal, deemphasised };
        QString text;
        Style style = Style::normal;
    };

    // Modal for the toolbar's window; deletes itself when closed.
    explicit FfmpegRequiredDialog(QWidget* toolbar);

    // The text, line by line, for this platform.
    static std::vector<Line> lines();
    // The page "Download FFmpeg" opens.
    static QString downloadAddress();
};

}  // namespace quorvel
