#pragma once

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// Opens the address in the user's browser; nothing happens when no program can
// open it.
void launchUrlInBrowser(const QString& address);

// The toolbar's transient messages: a small tooltip-like label just below the
// toolbar window (above it when the screen ends there), shown for 3 seconds
// without taking the focus, wrapped to the screen's width. A new message replaces
// the one showing.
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
    QString _message;
    QTimer _hideTimer;
};

}  // namespace quorvel
