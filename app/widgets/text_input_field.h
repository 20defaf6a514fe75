#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include "models/tool_options.h"

namespace quorvel {

// The one-line field of the text tool: a rounded box with a blue border, filled
// with the text's background colour, around a borderless line edit that types in
// the text's colour, size and weight. The options are applied when it opens and
// never kept.
class TextInputField : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 300;
    static constexpr int kBorderWidth = 2;
    static constexpr const char* kHint = "Type text...";

    explicit TextInputField(QWidget* parent);

    // Styles the field by `options` and sizes it for their font.
    void applyOptions(const TextToolOptions& options);
    QLineEdit& lineEdit() { return *_lineEdit; }
    QString text() const { return _lineEdit->text(); }

  signals:
    // Enter was pressed in the field.
    void submitted();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLineEdit* _lineEdit;
    QColor _background;
};

}  // namespace quorvel
