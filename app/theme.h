#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QProxyStyle>
#include <QString>

#include "base/callback_list.h"
#include "utils/observable.h"

class QWidget;

namespace quorvel {

enum class Brightness { light, dark };

// How check boxes look: a rounded box filled while checked, with its mark.
struct CheckBoxLook {
    QColor fill;
    QColor mark;
    QColor uncheckedFill;
    double cornerRadius = 6.0;
};

// What an application shell applies to take on a theme: Qt's palette, a style
// sheet for the controls the palette does not reach, and the check boxes, whose
// mark a style sheet cannot draw.
struct ThemeData {
    Brightness brightness = Brightness::light;
    QPalette palette;
    QString styleSheet;
    CheckBoxLook checkBox;
};

// One of the two fixed colour themes of the toolbar and the overlays.
struct MyTheme {
    QColor background;
    QColor surface;
    QColor accent;
    QColor secondaryText;
    QColor text;
    QColor primary;
    QColor hover;
    QColor border;
    Brightness brightness = Brightness::light;

    static const MyTheme& dark();
    static const MyTheme& light();
    static const MyTheme& forDarkMode(bool isDarkMode);

    bool isDark() const { return brightness == Brightness::dark; }

    // Built from the theme provided around `context`, except the text selection
    // and the scrollbar thumb, which come from this theme.
    ThemeData getThemeData(QWidget* context) const;
};

// Provides a theme to one widget and everything below it. Dependants register
// through of() and are repainted only when dark and light change places.
class ThemeProvider : public QObject {
    Q_OBJECT

  public:
    ThemeProvider(const MyTheme& theme, QWidget* child);
    // Follows a dark-mode flag: dark theme while it is true, light otherwise.
    ThemeProvider(Observable<bool>& isDarkMode, QWidget* child);
    ~ThemeProvider() override;

    const MyTheme& theme() const { return _theme; }
    void setTheme(const MyTheme& theme);
    bool updateShouldNotify(const MyTheme& oldTheme) const;

    // The theme of the nearest provider around `context`, which is then updated
    // whenever that provider notifies. Throws std::logic_error when none encloses it.
    static const MyTheme& of(QWidget* context);

  signals:
    void themeChanged();

  private:
    static ThemeProvider* _nearest(QWidget* context);

    MyTheme _theme;
    Observable<bool>* _darkMode = nullptr;
    ListenerToken _darkModeToken = 0;
};

// Draws check boxes as the theme says; everything else as the style beneath it.
class ThemeStyle : public QProxyStyle {
  public:
    void setCheckBoxLook(const CheckBoxLook& look) { _checkBox = look; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

  private:
    CheckBoxLook _checkBox;
};

// The application shell of a window: gives `shell` and everything it will show the
// Qt look of the provider's theme (palette, style sheet, check boxes), renewed at
// every switch between dark and light.
class ThemedShell : public QObject {
  public:
    ThemedShell(ThemeProvider& provider, QWidget* shell);
    ~ThemedShell() override;

  private:
    void _apply();

    QWidget* _shell;
    ThemeStyle* _style;
};

}  // namespace quorvel
