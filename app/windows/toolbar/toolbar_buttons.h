#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <variant>

#include "widgets/icon_font.h"

namespace quorvel {

struct MyTheme;

// Shapes of the standard icon set that the icon font does not carry; drawn by hand.
enum class DrawnIcon { power, chevronDown };

// A glyph of the toolbar's icon font by code point, or a drawn shape.
using ButtonIcon = std::variant<char32_t, DrawnIcon>;

// Which corners of a button are rounded: a tool button with a dropdown is split
// into a left and a right part.
enum class RoundedCorners { all, left, right };

// The rounded outline of a button of the given corner style.
QPainterPath buttonShape(const QRectF& box, RoundedCorners corners);

// Paints `icon` centred in `box`, `size` logical pixels high, in `color`.
void paintButtonIcon(QPainter& painter, const ButtonIcon& icon, const QRectF& box, double size,
                     const QColor& color);

// What a toolbar button shows, read at every paint so that theme, selection and
// recording changes need no rebuild.
struct ButtonLook {
    std::function<ButtonIcon()> icon;
    std::function<QColor(const MyTheme&)> iconColor;
    double iconSize = 20.0;
    QMargins iconInsets{6, 6, 6, 6};
};

// A tappable area with an icon, rounded corners and the theme's hover colour. It
// never takes the keyboard focus, so keys cannot press it.
class GlyphButton : public QAbstractButton {
  public:
    static constexpr double kCornerRadius = 12.0;

    GlyphButton(ButtonLook look, QWidget* parent, RoundedCorners corners = RoundedCorners::all);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    ButtonLook _look;
    RoundedCorners _corners;
};

// A toolbar entry that has a tooltip text: every button.
class ToolbarEntry : public QWidget {
  public:
    using QWidget::QWidget;
    // The text shown while the pointer is over the entry; read when it enters.
    virtual QString tooltipText() const = 0;
    // The entry's exact extent in logical pixels, which may end on a half pixel;
    // its widget takes the whole pixels the row or column rounds that to.
    virtual QSizeF layoutSize() const { return sizeHint(); }
};

// A single-icon entry: Clear All, the theme switch, Rotate, Exit.
class ActionButton : public ToolbarEntry {
  public:
    ActionButton(ButtonLook look, std::function<QString()> tooltip, std::function<void()> onTap,
                 QWidget* parent);

    QString tooltipText() const override { return _tooltip(); }
    GlyphButton* button() const { return _button; }

  private:
    std::function<QString()> _tooltip;
    GlyphButton* _button;
};

// A tool button: filled with the selection colour while selected, and for six tools a
// dropdown part with its own tap (opens the tool's options card).
class ToolButton : public ToolbarEntry {
  public:
    struct Behaviour {
        std::function<QString()> tooltip;
        std::function<bool()> isSelected;
        std::function<void()> onTap;
        // Empty: the button has no dropdown part.
        std::function<void(QWidget* dropdown)> onDropdownTap;
    };

    static constexpr QRgb kSelectedFill = 0xFF5E5CE6;

    ToolButton(std::function<ButtonIcon()> icon, Behaviour behaviour, QWidget* parent);

    QString tooltipText() const override { return _behaviour.tooltip(); }
    // With a dropdown: the icon part, the half-pixel divider and the dropdown part.
    QSizeF layoutSize() const override;
    bool isSelected() const { return _behaviour.isSelected(); }
    GlyphButton* mainPart() const { return _main; }
    // Null for the buttons without a dropdown.
    GlyphButton* dropdownPart() const { return _dropdown; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor _iconColor(const MyTheme& theme) const;

    Behaviour _behaviour;
    GlyphButton* _main;
    GlyphButton* _dropdown = nullptr;
};

// A separator: a 1-pixel line in the theme's border colour across the toolbar.
class DividerGap : public QWidget {
  public:
    DividerGap(bool vertical, QWidget* parent);

    bool vertical() const { return _vertical; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QMargins _insets() const;

    bool _vertical;
};

}  // namespace quorvel
