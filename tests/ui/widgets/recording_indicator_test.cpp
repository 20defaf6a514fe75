/*
 * Tests RecordingIndicator, which shows the time elapsed since a start and updates it on timer
 * ticks while Qt events are processed. Its box resizes to fit the text, and a red dot fades in
 * once. The static formatDuration gives mm:ss, and adds an hours field once an hour has passed.
 * The render helper passes the widget's current text and dot opacity to RecordingIndicatorPainter
 * and draws into a transparent image, so pixels can be checked without a shown window.
 */
#include "widgets/recording_indicator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>

#include "process_events_until.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

class RecordingIndicatorTest : public ::testing::Test {
  protected:
    static QImage render(const RecordingIndicator& indicator) {
        QImage image(indicator.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter canvas(&image);
        RecordingIndicatorPainter{.text = indicator.text(), .dotOpacity = indicator.dotOpacity()}
            .paint(canvas, QSizeF(indicator.size()));
        return image;
    }

    // The dot's centre: inset 12 from the left, halfway down.
    static QColor dotCentre(const QImage& image) {
        // Adding 6 to the 12-pixel inset reaches the middle of the 12-pixel dot that the text scan
        // below skips.
        return image.pixelColor(12 + 6, image.height() / 2);
    }
};

// Partial seconds are dropped (9.999 s gives 00:09), hours appear from one hour on, and the hours
// field is not capped at two digits (100 h).
TEST_F(RecordingIndicatorTest, FormatsMinutesAndSecondsThenHours) {
    const struct {
        std::chrono::microseconds duration;
        const char* text;
    } table[] = {
        {0s, "00:00"},
        {9s, "00:09"},
        {9s + 999ms, "00:09"},
        {5min + 7s, "05:07"},
        {59min + 59s, "59:59"},
        {1h, "01:00:00"},
        {1h + 2min + 3s, "01:02:03"},
        {10h + 5min + 3s, "10:05:03"},
        {100h, "100:00:00"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(RecordingIndicator::formatDuration(row.duration).toStdString(), row.text);
    }
}

TEST_F(RecordingIndicatorTest, ShowsTheTimeSinceTheStartFromTheFirstTick) {
    const struct {
        std::chrono::seconds ago;
        const char* text;
    } table[] = {{9s, "00:09"}, {10h + 5min + 3s, "10:05:03"}, {100h, "100:00:00"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        // The start lies `ago` seconds in the past, so the first tick must show that whole span at
        // once.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-row.ago.count());
        RecordingIndicator indicator(start);
        // Before any tick, the text is 00:00 even though the start is in the past.
        EXPECT_EQ(indicator.text(), "00:00");
        // A tick can fall one second later than the start plus `ago`.
        const QString later = RecordingIndicator::formatDuration(row.ago + 1s);
        // processEventsUntil returns false if the condition never holds in time; ASSERT then skips
        // the checks that need a tick.
        ASSERT_TRUE(testing::processEventsUntil([&] { return indicator.text() != "00:00"; }));
        EXPECT_TRUE(indicator.text() == row.text || indicator.text() == later)
            << indicator.text().toStdString();
        // The box grows with the text, so the hours never end up clipped.
        EXPECT_EQ(indicator.size(), RecordingIndicatorPainter::sizeFor(indicator.text()));
    }
}

TEST_F(RecordingIndicatorTest, WithoutAStartKeepsShowingZero) {
    RecordingIndicator indicator(std::nullopt);
    // The condition never holds, so the event loop runs for the whole given span, long enough for
    // ticks to fire if any were scheduled.
    testing::processEventsUntil([] { return false; }, 1300);
    EXPECT_EQ(indicator.text(), "00:00");
}

TEST_F(RecordingIndicatorTest, TheDotFadesInOnceAndStaysOpaque) {
    RecordingIndicator indicator(QDateTime::currentDateTime());
    EXPECT_TRUE(indicator.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QColor first = dotCentre(render(indicator));
    // 0.3 of the dot over the 70 % black box.
    EXPECT_NEAR(first.alphaF(), 0.3 + 0.7 * 0.7, 0.02);
    // A low red value confirms the dot is still mostly faded at the first paint.
    EXPECT_LT(first.red(), 150);

    // Waits until the fade reaches exactly 1.0, not just close to it.
    ASSERT_TRUE(testing::processEventsUntil([&] { return indicator.dotOpacity() == 1.0; }));
    const QImage image = render(indicator);
    EXPECT_EQ(dotCentre(image).rgba(), RecordingIndicatorPainter::kDotColor);
    // The box itself: black at 70 %, with rounded corners left clear.
    const QColor box = image.pixelColor(image.width() - 4, image.height() / 2);
    EXPECT_EQ(box.red() + box.green() + box.blue(), 0);
    // 0.7 of 255 is 178.5, which rounds to 179.
    EXPECT_EQ(box.alpha(), 179);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // Waiting again checks that the fade runs only once and does not drop back.
    testing::processEventsUntil([] { return false; }, 600);
    EXPECT_EQ(indicator.dotOpacity(), 1.0);
}

TEST_F(RecordingIndicatorTest, TheTextIsWhiteAfterTheDot) {
    RecordingIndicator indicator(std::nullopt);
    const QImage image = render(indicator);
    int whitePixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The scan starts past the inset, the dot and the gap after it, so only the text area is
        // counted.
        for (int x = 12 + 12 + 8; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() > 200 && pixel.blue() > 200) ++whitePixels;
        }
    }
    EXPECT_GT(whitePixels, 20);
}

}  // namespace
}  // namespace quorvel
