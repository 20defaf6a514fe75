/*
 * Draws the toolbar's buttons. buttonShape and paintButtonIcon are shared painters, and
 * GlyphButton is the single clickable part; ActionButton wraps one for a tap. ToolButton pairs a
 * main part with an optional dropdown part and paints the selected fill behind both, and
 * DividerGap draws the separator line. Icons are either a font glyph or one of two drawn shapes.
 */
#include "windows/toolbar/toolbar_buttons.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <utility>

#include "theme.h"

namespace quorvel {

namespace {

// With the dropdown insets this makes the dropdown part 14 + 2 + 4 = 20 wide and 14 + 9 + 9 = 32
// high.
constexpr double kDropdownIconSize = 14.0;
// The dropdown part: 2 left and 4 right of the chevron, as high as the main part.
constexpr QMargins kDropdownInsets{2, 9, 4, 9};
constexpr QMargins kMainInsetsBesideDropdown{6, 6, 2, 6};
constexpr double kDropdownDividerWidth = 0.5;

void paintPower(QPainter& painter, const QRectF& box, double size, const QColor& color) {
    const QPointF center = box.center();
    // At size 20 the radius is 7.2 and the stroke 2, and the circle is moved 0.8 down. The stem
    // runs from the centre to 8.4 above it, past the circle's top.
    const double radius = size * 0.36;
    QPen pen(color, size * 0.1, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(center.x() - radius, center.y() - radius + size * 0.04, radius * 2,
                        radius * 2);
    // Open at the top, where the stem stands; angles in sixteenths of a degree.
    painter.drawArc(circle, 60 * 16, -300 * 16);
    painter.drawLine(QPointF(center.x(), center.y() - size * 0.42),
                     QPointF(center.x(), center.y()));
}

void paintChevronDown(QPainter& painter, const QRectF& box, double size, const QColor& color) {
    const QPointF center = box.center();
    // At size 14 the arms reach 3.5 to each side, with a drop of 3.5 from their ends to the tip.
    const double half = size * 0.25;
    QPen pen(color, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF points[] = {{center.x() - half, center.y() - half * 0.5},
                              {center.x(), center.y() + half * 0.5},
                              {center.x() + half, center.y() - half * 0.5}};
    painter.drawPolyline(points, 3);
}

QSize lookSize(const ButtonLook& look) {
    // The icon size is rounded up so a fractional icon is never clipped by the integer size hint.
    const int icon = static_cast<int>(std::ceil(look.iconSize));
    return {icon + look.iconInsets.left() + look.iconInsets.right(),
            icon + look.iconInsets.top() + look.iconInsets.bottom()};
}

}  // namespace

// The path runs clockwise from the top-left. A side set to radius 0 gets zero-sized arcs and so
// square corners: RoundedCorners::left squares the right side, and right squares the left.
QPainterPath buttonShape(const QRectF& box, RoundedCorners corners) {
    const double r = GlyphButton::kCornerRadius;
    const double left = corners == RoundedCorners::right ? 0.0 : r;
    const double right = corners == RoundedCorners::left ? 0.0 : r;
    QPainterPath path;
    path.moveTo(box.left() + left, box.top());
    path.lineTo(box.right() - right, box.top());
    path.arcTo(box.right() - 2 * right, box.top(), 2 * right, 2 * right, 90, -90);
    path.lineTo(box.right(), box.bottom() - right);
    path.arcTo(box.right() - 2 * right, box.bottom() - 2 * right, 2 * right, 2 * right, 0, -90);
    path.lineTo(box.left() + left, box.bottom());
    path.arcTo(box.left(), box.bottom() - 2 * left, 2 * left, 2 * left, 270, -90);
    path.lineTo(box.left(), box.top() + left);
    path.arcTo(box.left(), box.top(), 2 * left, 2 * left, 180, -90);
    path.closeSubpath();
    return path;
}

void paintButtonIcon(QPainter& painter, const ButtonIcon& icon, const QRectF& box, double size,
                     const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A char32_t is drawn as one glyph of the icon font at the size in pixels. Any drawn icon
    // other than power is the chevron.
    if (const auto* codePoint = std::get_if<char32_t>(&icon)) {
        QFont font(kIconFontFamily);
        font.setPixelSize(static_cast<int>(std::lround(size)));
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(codePoint, 1));
    } else if (std::get<DrawnIcon>(icon) == DrawnIcon::power) {
        paintPower(painter, box, size, color);
    } else {
        paintChevronDown(painter, box, size, color);
    }
    // save and restore keep the hint, pen, brush and font set here from leaking into the caller's
    // painter.
    painter.restore();
}

GlyphButton::GlyphButton(ButtonLook look, QWidget* parent, RoundedCorners corners)
    : QAbstractButton(parent), _look(std::move(look)), _corners(corners) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Set explicitly so the button does not take the cursor its parent shows.
    setCursor(Qt::ArrowCursor);
}

QSize GlyphButton::sizeHint() const {
    return lookSize(_look);
}

void GlyphButton::paintEvent(QPaintEvent*) {
    const MyTheme& theme = ThemeProvider::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // underMouse is read at paint time, which is why enterEvent and leaveEvent only request a
    // repaint.
    if (underMouse()) painter.fillPath(buttonShape(box, _corners), theme.hover);
    const QRectF iconBox = box.marginsRemoved(_look.iconInsets.toMarginsF());
    paintButtonIcon(painter, _look.icon(), iconBox, _look.iconSize, _look.iconColor(theme));
}

void GlyphButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void GlyphButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

ActionButton::ActionButton(ButtonLook look, std::function<QString()> tooltip,
                           std::function<void()> onTap, QWidget* parent)
    : ToolbarEntry(parent), _tooltip(std::move(tooltip)), _button(new GlyphButton(look, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The tap callback is moved into the lambda, which runs on each clicked signal.
    connect(_button, &QAbstractButton::clicked, this, [tap = std::move(onTap)] { tap(); });
}

ToolButton::ToolButton(std::function<ButtonIcon()> icon, Behaviour behaviour, QWidget* parent)
    : ToolbarEntry(parent), _behaviour(std::move(behaviour)) {
    // An empty onDropdownTap gives a single-part button rounded on all corners, with even insets
    // of 6.
    const bool hasDropdown = static_cast<bool>(_behaviour.onDropdownTap);
    // Both parts read the colour through this lambda at paint time, so a change of selection or
    // theme shows on the next repaint.
    auto iconColor = [this](const MyTheme& theme) { return _iconColor(theme); };
    _main = new GlyphButton(
        {.icon = std::move(icon),
         .iconColor = iconColor,
         .iconInsets = hasDropdown ? kMainInsetsBesideDropdown : QMargins(6, 6, 6, 6)},
        this, hasDropdown ? RoundedCorners::left : RoundedCorners::all);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_main);
    connect(_main, &QAbstractButton::clicked, this, [this] { _behaviour.onTap(); });
    if (hasDropdown) {
        _dropdown = new GlyphButton({.icon = [] { return ButtonIcon(DrawnIcon::chevronDown); },
                                     .iconColor = iconColor,
                                     .iconSize = kDropdownIconSize,
                                     .iconInsets = kDropdownInsets},
                                    this, RoundedCorners::right);
        // It takes the whole pixel the toolbar rounds the divider's half pixel to.
        _dropdown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(_dropdown);
        connect(_dropdown, &QAbstractButton::clicked, this,
                [this] { _behaviour.onDropdownTap(_dropdown); });
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSizeF ToolButton::layoutSize() const {
    if (!_dropdown) return _main->sizeHint();
    const QSize main = _main->sizeHint();
    // The width is fractional because the 0.5 divider is counted: a main part 32 wide gives 32 +
    // 0.5 + 20 = 52.5.
    return {main.width() + kDropdownDividerWidth + _dropdown->sizeHint().width(),
            static_cast<double>(main.height())};
}

QColor ToolButton::_iconColor(const MyTheme& theme) const {
    // White on the selected fill or on a dark theme, black otherwise.
    return isSelected() || theme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
}

void ToolButton::paintEvent(QPaintEvent*) {
    // An unselected button paints nothing itself; only its parts' hover fills show.
    if (!isSelected()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(buttonShape(rect(), RoundedCorners::all), QColor::fromRgba(kSelectedFill));
    if (_dropdown) {
        // The line between the icon and the dropdown part shows only on the fill.
        const double x = _dropdown->x();
        // The divider is drawn at the dropdown part's left edge, half a pixel wide.
        painter.fillRect(QRectF(x, 0, kDropdownDividerWidth, height()), Qt::white);
    }
}

DividerGap::DividerGap(bool vertical, QWidget* parent) : QWidget(parent), _vertical(vertical) {
    // The line spans the toolbar across; along it, it takes its insets and 1 pixel.
    if (_vertical) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
}

QMargins DividerGap::_insets() const {
    return _vertical ? QMargins(5, 4, 20, 4) : QMargins(4, 6, 4, 6);
}

QSize DividerGap::sizeHint() const {
    const QMargins insets = _insets();
    // Vertical gives 5 + 20 + 1 = 26 wide by 4 + 4 + 1 = 9 high; horizontal gives 9 wide by 13
    // high.
    return {insets.left() + insets.right() + 1, insets.top() + insets.bottom() + 1};
}

void DividerGap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The line is what is left after the insets: 1 pixel thick along the hint's direction and
    // stretched across by the Preferred policy.
    painter.fillRect(rect().marginsRemoved(_insets()), ThemeProvider::of(this).border);
}

}  // namespace quorvel
