#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <string>

#include "base/errors.h"
#include "fake_screengrab.h"
#include "scoped_env.h"
#include "task_await.h"
#include "toolbar_fixture.h"
#include "windows/toolbar/toolbar_capture.h"

namespace quorvel::testing {

inline constexpr QRgb kDesktop = 0xFF2060A0;
inline constexpr QRgb kInk = 0xFFFF0000;
inline constexpr int kVirtualWidth = 1920 + 1024;

inline QImage filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A toolbar over the fake capture library, whose desktop is one colour over both
// displays, with a home folder of its own and overlays that answer the drawing's
// requests.
class ToolbarCaptureTest : public ToolbarTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fake.loaded()) << "the fake capture library is missing";
        fake.reset();
        fake.setFrame(FakeScreengrab::kPixels, kVirtualWidth, 1080, kVirtualWidth * 4);
        fake.fill(kDesktop);
        announceWindows();
        makeToolbar();
        await(coordinates.initialize(service));
        // The overlays' answer: the drawing over the whole virtual desktop, with a
        // mark on the second display.
        drawingToken = state.drawingCaptureRequest.addListener([this] {
            const auto request = state.drawingCaptureRequest();
            if (!request) return;
            if (drawingFails) {
                request->fail(std::make_exception_ptr(StateError("Drawing capture failed")));
            } else {
                QImage drawing = filled(kVirtualWidth, 1080, Qt::transparent);
                QPainter(&drawing).fillRect(2000, 100, 10, 10, QColor::fromRgba(kInk));
                request->complete(drawing);
            }
            state.drawingCaptureRequest = nullptr;
        });
    }
    void TearDown() override { state.drawingCaptureRequest.removeListener(drawingToken); }

    // Runs a capture to its end and returns what it logged.
    std::string captureAndWait(ScreenshotMode mode = ScreenshotMode::fullscreen) {
        return output([&] {
            toolbar->handleScreenshotMode(mode);
            EXPECT_TRUE(
                processEventsUntil([&] { return !toolbar->capture().isCapturing(); }, 10000));
        });
    }

    QStringList filesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir scratch;
    ScopedEnv home{"HOME", scratch.path().toLocal8Bit()};
    ScopedEnv temp{"TMPDIR", (scratch.path() + "/tmp").toLocal8Bit()};
    FakeScreengrab fake;
    bool drawingFails = false;
    ListenerToken drawingToken = 0;
};

}  // namespace quorvel::testing
