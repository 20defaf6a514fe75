/*
 * Tests MyTheme's fixed dark and light colours and ThemeProvider. ThemeProvider holds a theme for
 * a widget subtree and can follow an Observable<bool> dark-mode flag. It emits themeChanged only
 * when the brightness flips. ThemeProvider::of finds the nearest provider among a widget's
 * ancestors. Other tests check that getThemeData combines the provider's theme with the calling
 * theme's accent and scrollbar, and that ThemedShell restyles the widgets inside it, so a check
 * box draws in the accent and text colours.
 */
#include "theme.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QWidget>
#include <stdexcept>

#include "services/annotation_state.h"

namespace quorvel {
namespace {

// A pointer to a QColor member lets one loop read the same field from both themes.
struct ThemeColours {
    const char* field;
    QColor MyTheme::*member;
    QRgb dark;
    QRgb light;
};

TEST(ThemeTest, BothThemesHoldTheirFixedColours) {
    const ThemeColours table[] = {
        {"background", &MyTheme::background, 0xFF111111, 0xFFFFFFFF},
        {"surface", &MyTheme::surface, 0xFF111111, 0xFFFFFFFF},
        {"accent", &MyTheme::accent, 0xFF5E5CE6, 0xFF5250B1},
        {"secondaryText", &MyTheme::secondaryText, 0xFF909191, 0xFF000000},
        {"text", &MyTheme::text, 0xFFDFDFDF, 0xFF000000},
        {"primary", &MyTheme::primary, 0xFF5E5CE6, 0xFF5E5CE6},
        {"hover", &MyTheme::hover, 0x677270BE, 0x2C5250B1},
        {"border", &MyTheme::border, 0xFF373232, 0xFF8B8B8B},
    };
    for (const ThemeColours& row : table) {
        SCOPED_TRACE(row.field);
        // Comparing rgba() values makes alpha count, which matters for the translucent hover
        // colours.
        EXPECT_EQ((MyTheme::dark().*row.member).rgba(), row.dark);
        EXPECT_EQ((MyTheme::light().*row.member).rgba(), row.light);
    }
    EXPECT_EQ(MyTheme::dark().brightness, Brightness::dark);
    EXPECT_EQ(MyTheme::light().brightness, Brightness::light);
    // forDarkMode returns the same shared instances, so the check compares addresses, not just
    // colours.
    EXPECT_EQ(&MyTheme::forDarkMode(true), &MyTheme::dark());
    EXPECT_EQ(&MyTheme::forDarkMode(false), &MyTheme::light());
}

TEST(ThemeTest, FollowsTheDarkModeFlagStartingLight) {
    AnnotationState state;
    Observable<bool>& isDarkMode = state.isDarkMode;
    QWidget window;
    // The flag starts false in a fresh AnnotationState, so the first lookup sees the light
    // background.
    ThemeProvider provider(isDarkMode, &window);
    int notifications = 0;
    QObject::connect(&provider, &ThemeProvider::themeChanged, [&] { ++notifications; });

    EXPECT_EQ(ThemeProvider::of(&window).background.rgba(), 0xFFFFFFFFu);
    isDarkMode = true;
    EXPECT_EQ(ThemeProvider::of(&window).background.rgba(), 0xFF111111u);
    isDarkMode = false;
    EXPECT_FALSE(ThemeProvider::of(&window).isDark());
    // Two flips give two notifications; building the provider emits none.
    EXPECT_EQ(notifications, 2);
}

TEST(ThemeTest, NotifiesOnlyWhenDarkAndLightChangePlaces) {
    QWidget window;
    ThemeProvider provider(MyTheme::light(), &window);
    int notifications = 0;
    QObject::connect(&provider, &ThemeProvider::themeChanged, [&] { ++notifications; });

    MyTheme otherLight = MyTheme::light();
    otherLight.accent = Qt::green;
    // The new theme has the same brightness, so setTheme swaps it in without emitting
    // themeChanged.
    provider.setTheme(otherLight);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(provider.theme().accent, QColor(Qt::green));  // replaced, silently

    provider.setTheme(MyTheme::dark());
    EXPECT_EQ(notifications, 1);
    // Setting dark again while already dark emits nothing.
    provider.setTheme(MyTheme::dark());
    EXPECT_EQ(notifications, 1);
    provider.setTheme(MyTheme::light());
    EXPECT_EQ(notifications, 2);
}

TEST(ThemeTest, OfFindsTheNearestEnclosingProvider) {
    QWidget window;
    ThemeProvider outer(MyTheme::light(), &window);
    auto* panel = new QWidget(&window);
    auto* card = new QWidget(panel);
    // The card has no provider of its own, so of walks up through the panel to the window.
    EXPECT_FALSE(ThemeProvider::of(card).isDark());

    // A provider on the panel hides the outer one for everything below it, while the window still
    // sees the outer one.
    ThemeProvider inner(MyTheme::dark(), panel);
    EXPECT_TRUE(ThemeProvider::of(card).isDark());
    EXPECT_FALSE(ThemeProvider::of(&window).isDark());

    QWidget stray;
    // A widget with no provider anywhere above it throws logic_error instead of falling back to a
    // default.
    EXPECT_THROW(ThemeProvider::of(&stray), std::logic_error);
}

TEST(ThemeTest, ProviderStopsFollowingTheFlagWhenDestroyed) {
    Observable<bool> isDarkMode(false);
    {
        QWidget window;
        // The provider is destroyed at the end of this block and must unregister from the flag.
        ThemeProvider provider(isDarkMode, &window);
    }
    isDarkMode = true;  // must not reach the destroyed provider
    EXPECT_FALSE(isDarkMode.hasListeners());
}

TEST(ThemeTest, ThemeDataTakesSelectionAndScrollbarFromTheCallingTheme) {
    QWidget window;
    ThemeProvider provider(MyTheme::dark(), &window);

    // Called on the light theme while the window's provider is dark: the brightness, window and
    // text colours come from the provider, the highlight from the calling theme's accent.
    const ThemeData data = MyTheme::light().getThemeData(&window);
    EXPECT_EQ(data.brightness, Brightness::dark);
    EXPECT_EQ(data.palette.color(QPalette::Window), MyTheme::dark().background);
    EXPECT_EQ(data.palette.color(QPalette::Text), MyTheme::dark().text);
    EXPECT_EQ(data.palette.color(QPalette::Highlight), MyTheme::light().accent);
    // The scrollbar thumb is the calling theme's secondary text at half opacity.
    EXPECT_TRUE(data.styleSheet.contains("QScrollBar::handle { background: rgba(0, 0, 0, 128); }"))
        << data.styleSheet.toStdString();
}

// How many pixels inside the check box's indicator (its rounded corners left out)
// are close to `color`.
int pixelsNear(QCheckBox& box, const QColor& color) {
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator =
        box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    // Insetting the indicator rectangle by 3 pixels on each side leaves out the rounded corners,
    // whose antialiased pixels would blur the count.
    const QImage image = box.grab(indicator.adjusted(3, 3, -3, -3)).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel is near when its red, green and blue differences add up to less than 24;
            // alpha is ignored.
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) <
                24) {
                ++count;
            }
        }
    }
    return count;
}

// A window's shell gives what it shows the theme's look: a check box made inside it
// later is filled with the accent and shows its mark in the text colour.
TEST(ThemeTest, CheckBoxesInAThemedShellShowTheirMarkInBothThemes) {
    QWidget shell;
    ThemeProvider provider(MyTheme::light(), &shell);
    ThemedShell themed(provider, &shell);
    auto* card = new QWidget(&shell);
    auto* box = new QCheckBox("Bold", card);
    box->setChecked(true);
    (new QVBoxLayout(&shell))->addWidget(card);
    shell.resize(200, 60);
    // The shell is shown so grab renders actual painting.
    shell.show();

    for (const MyTheme* theme : {&MyTheme::light(), &MyTheme::dark()}) {
        SCOPED_TRACE(theme->isDark() ? "dark" : "light");
        // Each pass switches the shell's theme, then checks the label, the fill and the mark.
        provider.setTheme(*theme);
        EXPECT_EQ(box->palette().color(QPalette::WindowText), theme->text) << "the label";
        EXPECT_GT(pixelsNear(*box, theme->accent), 20) << "the box is filled";
        EXPECT_GT(pixelsNear(*box, theme->text), 8) << "the mark is drawn";
        // Unchecking must leave no text-coloured pixels; the box is checked again so the next
        // theme starts checked.
        box->setChecked(false);
        EXPECT_EQ(pixelsNear(*box, theme->text), 0) << "no mark when unchecked";
        box->setChecked(true);
    }
}

}  // namespace
}  // namespace quorvel
