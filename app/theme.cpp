#include "theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "widgets/css_color.h"

namespace quorvel {

namespace {

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Qt has no scheme generated from a seed colour: the seed becomes the palette's
// accent and highlight, the theme's own colours fill the remaining roles.
QPalette paletteOf(const MyTheme& theme, const MyTheme& selection) {
    QPalette palette;
    palette.setColor(QPalette::Window, theme.background);
    palette.setColor(QPalette::WindowText, theme.text);
    palette.setColor(QPalette::Base, theme.surface);
    palette.setColor(QPalette::AlternateBase, theme.surface);
    palette.setColor(QPalette::Text, theme.text);
    palette.setColor(QPalette::PlaceholderText, theme.secondaryText);
    palette.setColor(QPalette::Button, theme.surface);
    palette.setColor(QPalette::ButtonText, theme.text);
    palette.setColor(QPalette::ToolTipBase, theme.background);
    palette.setColor(QPalette::ToolTipText, theme.text);
    palette.setColor(QPalette::Link, theme.accent);
    palette.setColor(QPalette::Mid, theme.border);
    palette.setColor(QPalette::Highlight, selection.accent);
    palette.setColor(QPalette::HighlightedText, theme.text);
    return palette;
}

// The text colour for every control (under a style sheet a child takes no palette
// from its parent); transparent press and hover feedback, so buttons show only their
// own hover colour; the controls the palette does not reach.
QString styleSheetOf(const MyTheme& theme, const MyTheme& scrollbar) {
    return QStringLiteral(
               "QWidget { color: %6; }\n"
               "QAbstractButton:hover, QAbstractButton:pressed { background: transparent; }\n"
               "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1; background: %2; }\n"
               "QMenu { background: %2; border: 1px solid %1; }\n"
               "QSlider::groove:horizontal { height: 2px; background: %1; }\n"
               "QSlider::sub-page:horizontal { height: 2px; background: %3; }\n"
               "QSlider::add-page:horizontal { height: 2px; background: %1; }\n"
               "QSlider::handle:horizontal { background: %3; width: 8px; height: 8px;"
               " margin: -3px 0; border-radius: 4px; }\n"
               "QCheckBox::indicator { width: 18px; height: 18px; }\n"
               "QScrollBar:vertical { width: 4px; background: %4; }\n"
               "QScrollBar:horizontal { height: 4px; background: %4; }\n"
               "QScrollBar::handle { background: %5; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n")
        .arg(cssColor(theme.border), cssColor(theme.background), cssColor(theme.accent),
             cssColor(theme.surface), cssColor(withOpacity(scrollbar.secondaryText, 0.5)),
             cssColor(theme.text));
}

// The eight colours in field order, background to border.
MyTheme themeOf(Brightness brightness, const std::array<QRgb, 8>& argb) {
    std::array<QColor, 8> colors;
    std::transform(argb.begin(), argb.end(), colors.begin(), QColor::fromRgba);
    const auto [background, surface, accent, secondaryText, text, primary, hover, border] = colors;
    return {background, surface, accent, secondaryText, text, primary, hover, border, brightness};
}

}  // namespace

const MyTheme& MyTheme::dark() {
    static const MyTheme theme =
        themeOf(Brightness::dark, {0xFF111111, 0xFF111111, 0xFF5E5CE6, 0xFF909191, 0xFFDFDFDF,
                                   0xFF5E5CE6, 0x677270BE, 0xFF373232});
    return theme;
}

const MyTheme& MyTheme::light() {
    static const MyTheme theme =
        themeOf(Brightness::light, {0xFFFFFFFF, 0xFFFFFFFF, 0xFF5250B1, 0xFF000000, 0xFF000000,
                                    0xFF5E5CE6, 0x2C5250B1, 0xFF8B8B8B});
    return theme;
}

const MyTheme& MyTheme::forDarkMode(bool isDarkMode) {
    return isDarkMode ? dark() : light();
}

ThemeData MyTheme::getThemeData(QWidget* context) const {
    const MyTheme& provided = ThemeProvider::of(context);
    return ThemeData{provided.brightness, paletteOf(provided, *this), styleSheetOf(provided, *this),
                     CheckBoxLook{provided.accent, provided.text, provided.border}};
}

ThemeProvider::ThemeProvider(const MyTheme& theme, QWidget* child)
    : QObject(child), _theme(theme) {}

ThemeProvider::ThemeProvider(Observable<bool>& isDarkMode, QWidget* child)
    : QObject(child), _theme(MyTheme::forDarkMode(isDarkMode.value())), _darkMode(&isDarkMode) {
    _darkModeToken =
        isDarkMode.addListener([this] { setTheme(MyTheme::forDarkMode(_darkMode->value())); });
}

ThemeProvider::~ThemeProvider() {
    if (_darkMode) _darkMode->removeListener(_darkModeToken);
}

void ThemeProvider::setTheme(const MyTheme& theme) {
    const MyTheme old = std::exchange(_theme, theme);
    if (updateShouldNotify(old)) emit themeChanged();
}

bool ThemeProvider::updateShouldNotify(const MyTheme& oldTheme) const {
    return oldTheme.isDark() != _theme.isDark();
}

ThemeProvider* ThemeProvider::_nearest(QWidget* context) {
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* provider =
                widget->findChild<ThemeProvider*>(QString(), Qt::FindDirectChildrenOnly)) {
            return provider;
        }
    }
    return nullptr;
}

const MyTheme& ThemeProvider::of(QWidget* context) {
    ThemeProvider* provider = _nearest(context);
    if (!provider) throw std::logic_error("ThemeProvider.of() called with no ThemeProvider above");
    connect(provider, &ThemeProvider::themeChanged, context, qOverload<>(&QWidget::update),
            Qt::UniqueConnection);
    return provider->_theme;
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QRectF box = option->rect;
    const bool checked = (option->state & State_On) != 0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(checked ? _checkBox.fill : _checkBox.uncheckedFill);
    painter->drawRoundedRect(box, _checkBox.cornerRadius, _checkBox.cornerRadius);
    if (checked) {
        // The usual tick: down from the left, then up to the top right.
        QPainterPath mark;
        mark.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        mark.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
        painter->setPen(QPen(_checkBox.mark, std::max(1.5, box.width() / 9), Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(mark);
    }
    painter->restore();
}

ThemedShell::ThemedShell(ThemeProvider& provider, QWidget* shell)
    : QObject(shell), _shell(shell), _style(new ThemeStyle) {
    // Before the style sheet, which wraps the widget's style and passes it on to
    // every child, those made later included.
    _shell->setStyle(_style);
    _apply();
    connect(&provider, &ThemeProvider::themeChanged, this, [this] { _apply(); });
}

ThemedShell::~ThemedShell() {
    // The shell's children may still be going, drawn through the style: it goes
    // once they are gone.
    _style->deleteLater();
}

void ThemedShell::_apply() {
    const ThemeData data = ThemeProvider::of(_shell).getThemeData(_shell);
    _style->setCheckBoxLook(data.checkBox);
    _shell->setPalette(data.palette);
    // Under a style sheet children take no palette from their parent: the sheet
    // carries the text colour to them.
    _shell->setStyleSheet(data.styleSheet);
}

}  // namespace quorvel
