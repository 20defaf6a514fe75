// The icon font the toolbar paints with: found in the asset folder, and carrying
// every code point the buttons use.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>

#include "toolbar_fixture.h"

namespace quorvel::testing {
namespace {

TEST(ToolbarIconFontTest, AMissingFontIsReported) {
    EXPECT_FALSE(ToolbarWindow::loadIconFont(QDir::tempPath().toStdString() + "/no-such-assets"));
}

TEST(ToolbarIconFontTest, EveryButtonGlyphIsInTheFont) {
    if (!QFileInfo::exists(QUORVEL_ASSET_DIR "/fonts/FluentSystemIcons-Regular.ttf")) {
        GTEST_SKIP() << "the bundle was built without the icon font";
    }
    ASSERT_TRUE(ToolbarWindow::loadIconFont(QUORVEL_ASSET_DIR));
    const QFontMetrics metrics{QFont(kIconFontFamily)};
    for (char32_t codePoint : {0xE443, 0xE8D7, 0xF4E0, 0xF291, 0xE12E, 0xECAF, 0xF47C, 0xF8E5,
                               0xF254, 0xF75A, 0xE5E4, 0xF369, 0xF8A1, 0xF87D, 0xF185}) {
        EXPECT_TRUE(metrics.inFontUcs4(codePoint)) << std::hex << static_cast<unsigned>(codePoint);
    }
}

}  // namespace
}  // namespace quorvel::testing
