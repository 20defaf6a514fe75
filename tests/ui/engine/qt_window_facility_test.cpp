/*
 * Tests QtWindowFacility, which creates top-level Qt windows behind a WindowController and tells
 * the controller's WindowDelegate when a window goes away. CountingDelegate counts those notices
 * into the fixture's destroyedCount, and create() builds each window with one. The tests cover the
 * new window's state and surface format, replacing its content, destroy() and a close by the user,
 * dropping the controller, destroyAllWindows, a delegate that drops its own controller, and
 * rejecting sizes that are not positive. Widget deletion is deferred, so runDeferredDeletes
 * flushes Qt's pending deletions before a test checks that a widget is gone.
 */
#include "engine/qt/qt_window_facility.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSurfaceFormat>
#include <QWindow>
#include <stdexcept>

namespace quorvel::engine {
namespace {

class CountingDelegate final : public WindowDelegate {
  public:
    explicit CountingDelegate(int& destroyedCount) : _destroyedCount(destroyedCount) {}
    void onWindowDestroyed() override { ++_destroyedCount; }

  private:
    // Refers to the fixture's counter, which outlives every controller a test creates.
    int& _destroyedCount;
};

class QtWindowFacilityTest : public ::testing::Test {
  protected:
    std::unique_ptr<WindowController> create(const char* title = "Secondary Window (Display 2)",
                                             int width = 320, int height = 200) {
        return facility.createWindow({.width = width, .height = height, .title = title},
                                     std::make_unique<CountingDelegate>(destroyedCount));
    }

    static void runDeferredDeletes() {
        // Runs pending deleteLater deletions now instead of waiting for a return to the event
        // loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QtWindowFacility facility;
    int destroyedCount = 0;
};

TEST_F(QtWindowFacilityTest, CreatesAShownTranslucentTopLevelWindow) {
    const auto controller = create("Secondary Window (Display 2) \xE2\x9C\x8E");
    QWidget* window = controller->widget();
    ASSERT_NE(window, nullptr);

    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(320, 200));
    EXPECT_EQ(controller->title(), "Secondary Window (Display 2) \xE2\x9C\x8E");
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    ASSERT_NE(window->windowHandle(), nullptr);
    // Eight bits a channel, so that a 30-bit screen gives it the ARGB visual too; the
    // default format of the program's other windows stays as it was.
    const QSurfaceFormat format = window->windowHandle()->requestedFormat();
    EXPECT_EQ(format.alphaBufferSize(), 8);
    EXPECT_EQ(format.redBufferSize(), 8);
    EXPECT_EQ(format.greenBufferSize(), 8);
    EXPECT_EQ(format.blueBufferSize(), 8);
    // The format is set on this window only, so the application's default surface format stays at
    // its initial value.
    EXPECT_EQ(QSurfaceFormat::defaultFormat(), QSurfaceFormat());
    EXPECT_NE(controller->nativeHandle(), 0u);
    // The controller's native handle is the window's winId.
    EXPECT_EQ(controller->nativeHandle(), static_cast<std::uint64_t>(window->winId()));
    EXPECT_FALSE(controller->isDestroyed());
}

TEST_F(QtWindowFacilityTest, ContentFillsTheWindowAndIsReplaced) {
    const auto controller = create();
    // QPointer becomes null when the label is deleted, which the check after the replacement
    // relies on.
    QPointer<QLabel> first = new QLabel("first");
    controller->setContent(first);
    EXPECT_EQ(first->window(), controller->widget());

    auto* second = new QLabel("second");
    controller->setContent(second);
    // The old content is gone at once, without a deferred-delete flush.
    EXPECT_TRUE(first.isNull()) << "the replaced content should be deleted";
    // Lets Qt show and lay out the new content before its geometry is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->geometry(), controller->widget()->rect());
}

TEST_F(QtWindowFacilityTest, DestroyGoesAtOnceForTheCallerAndTellsTheDelegateOnce) {
    const auto controller = create();
    QPointer<QWidget> window = controller->widget();

    controller->destroy();
    EXPECT_TRUE(controller->isDestroyed());
    // For the caller, the controller reports itself destroyed at once, while the widget is only
    // hidden until the deferred deletion runs.
    EXPECT_EQ(controller->nativeHandle(), 0u);
    EXPECT_EQ(controller->title(), "");
    EXPECT_EQ(controller->widget(), nullptr);
    EXPECT_FALSE(window->isVisible());

    // A second destroy() adds no notice, so the count below stays at 1.
    controller->destroy();
    runDeferredDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(destroyedCount, 1);
}

TEST_F(QtWindowFacilityTest, AWindowClosedByTheUserIsDestroyed) {
    const auto controller = create();
    // A close from outside the controller counts as destroying the window and notifies the
    // delegate.
    controller->widget()->close();
    runDeferredDeletes();
    EXPECT_TRUE(controller->isDestroyed());
    EXPECT_EQ(destroyedCount, 1);
}

TEST_F(QtWindowFacilityTest, DroppingTheControllerDestroysTheWindowSilently) {
    auto controller = create();
    QPointer<QWidget> window = controller->widget();
    // Dropping the controller deletes the widget at once and does not call the delegate.
    controller.reset();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(destroyedCount, 0);
}

TEST_F(QtWindowFacilityTest, ShutDownDestroysTheOpenWindowsAndTellsTheirDelegates) {
    const auto open = create("Quorvel Toolbar", 32, 32);
    const auto closed = create();
    // This window's delegate has already been told once; destroyAllWindows adds one notice for the
    // open window only, giving 2.
    closed->destroy();
    runDeferredDeletes();

    facility.destroyAllWindows();
    EXPECT_TRUE(open->isDestroyed());
    EXPECT_EQ(destroyedCount, 2);
}

TEST_F(QtWindowFacilityTest, ADelegateMayDropItsControllerWhenTold) {
    std::unique_ptr<WindowController> controller;
    class DropOnDestroyed final : public WindowDelegate {
      public:
        explicit DropOnDestroyed(std::unique_ptr<WindowController>& owner) : _owner(owner) {}
        // Resets the owner from inside the notice, so the controller is deleted while it is
        // telling its delegate.
        void onWindowDestroyed() override { _owner.reset(); }

      private:
        std::unique_ptr<WindowController>& _owner;
    };
    controller = facility.createWindow({.width = 10, .height = 10, .title = "Dynamic"},
                                       std::make_unique<DropOnDestroyed>(controller));
    controller->destroy();
    runDeferredDeletes();
    EXPECT_EQ(controller, nullptr);
}

TEST_F(QtWindowFacilityTest, RejectsASizeThatIsNotPositive) {
    const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
    // Each pair has one dimension that is zero or negative.
    for (const auto& [width, height] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {10, -1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_THROW(create("Bad", width, height), std::invalid_argument);
    }
    // A rejected size leaves no top-level widget behind.
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
}

}  // namespace
}  // namespace quorvel::engine
