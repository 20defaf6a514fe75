#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QPaintEvent>
#include <QPainter>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/host_contract.h"
#include "overlay_rig.h"
#include "widgets/fake_cursor.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/software_cursor.h"

namespace quorvel {
namespace {

using testing::processEventsUntil;

// Collects the regions a widget repaints.
class PaintRecorder : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion region;
};

// One overlay on the left display; the pointer enters, moves over and leaves its
// drawing.
class SoftwareCursorTest : public ::testing::Test {
  protected:
    void enter(QPointF p) {
        QEnterEvent event(p, p, layer->mapToGlobal(p));
        QCoreApplication::sendEvent(layer, &event);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(layer, &event);
    }
    void hover(QPointF p) {
        testing::sendMouse(*layer, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    }
    // The cursor moves with the overlay's next frame, at most 16 ms after a move.
    static void nextFrame() {
        processEventsUntil([] { return false; }, 20);
    }
    const SoftwareCursor& cursor() const { return overlay->softwareCursor(); }
    const FakeCursorOverlay& cursorLayer() const { return cursor().overlay(); }

    // The system cursor as the host's last request left it: true when shown.
    bool systemCursorShown() {
        processEventsUntil([] { return false; }, 20);
        for (auto call = rig.host.calls().rbegin(); call != rig.host.calls().rend(); ++call) {
            if (call->method == "showSystemCursor") return true;
            if (call->method == "hideSystemCursor") return false;
        }
        return true;
    }

    testing::OverlayRig rig;
    testing::ShownOverlay shown{rig, 0, testing::leftDisplay()};
    DrawingWindow* overlay = shown.window.get();
    AnnotationLayer* layer = shown.layer;
};

TEST_F(SoftwareCursorTest, ADrawingToolDrawsItsCursorAtThePointerInsteadOfTheSystemOne) {
    rig.state.setTool(Tools::draw);
    enter({200, 150});
    EXPECT_FALSE(systemCursorShown());
    EXPECT_EQ(layer->cursor().shape(), Qt::BlankCursor);
    ASSERT_TRUE(cursorLayer().isVisible());
    // The crosshair's centre, (12, 12) of its box, is on the pointer.
    EXPECT_EQ(cursorLayer().pos(), QPoint(200 - 12, 150 - 12));
    EXPECT_EQ(cursorLayer().config().type, FakeCursorType::crosshair);

    hover({300, 260});
    nextFrame();
    EXPECT_EQ(cursorLayer().pos(), QPoint(300 - 12, 260 - 12));

    // The text cursor's top centre is on the pointer.
    rig.state.setTool(Tools::text);
    hover({300, 260});
    EXPECT_EQ(cursorLayer().pos(), QPoint(300 - 12, 260));

    leave();
    EXPECT_FALSE(cursorLayer().isVisible());
    EXPECT_TRUE(systemCursorShown());
}

TEST_F(SoftwareCursorTest, TheCursorFollowsThePointerOverTheTextField) {
    rig.state.setTool(Tools::text);
    enter({100, 100});
    testing::sendMouse(*layer, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton,
                       Qt::LeftButton);
    QWidget& field = overlay->text().field().lineEdit();
    ASSERT_TRUE(field.isVisible());
    testing::sendMouse(field, QEvent::MouseMove, {40, 10}, Qt::NoButton, Qt::NoButton);
    const QPoint onOverlay = field.mapTo(overlay, QPoint(40, 10));
    nextFrame();
    EXPECT_EQ(cursorLayer().pos(), onOverlay - QPoint(12, 0));
}

TEST_F(SoftwareCursorTest, ABurstOfMovesShowsInFramesAndEndsAtTheLastPosition) {
    rig.state.setTool(Tools::draw);
    enter({100, 100});
    processEventsUntil([] { return false; }, 50);
    const testing::PaintCounter cursorPaints(&overlay->softwareCursor().overlay());

    // A fast mouse: far more moves than frames, each handled on its own as the
    // window system delivers them, and no event after the last one.
    QElapsedTimer burst;
    burst.start();
    for (int i = 1; i <= 40; ++i) {
        hover({100.0 + 5 * i, 100.0 + 2 * i});
        QCoreApplication::processEvents();
    }
    const qint64 burstMs = burst.elapsed();
    nextFrame();

    EXPECT_EQ(cursor().position(), (Point{300, 180}));
    EXPECT_EQ(cursorLayer().pos(), QPoint(300 - 12, 180 - 12));
    // One frame per 16 ms of the burst, the first and the last one.
    EXPECT_GE(cursorPaints.paints, 1);
    EXPECT_LE(cursorPaints.paints, burstMs / 16 + 2)
        << "the cursor was painted for each move, the burst took " << burstMs << " ms";
}

TEST_F(SoftwareCursorTest, TheCursorToolShowsTheSystemArrowAndNoSoftwareCursor) {
    rig.state.setTool(Tools::draw);
    enter({200, 150});
    rig.state.setTool(Tools::cursor);
    EXPECT_FALSE(cursorLayer().isVisible());
    EXPECT_TRUE(systemCursorShown());
    EXPECT_EQ(layer->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SoftwareCursorTest, NoSequenceLeavesTheSystemCursorHiddenWhereItShouldShow) {
    using Step = std::function<void()>;
    const Step enterIt = [this] { enter({100, 100}); };
    const Step leaveIt = [this] { leave(); };
    const auto pick = [this](std::optional<Tools> tool) {
        return Step([this, tool] { rig.state.setTool(tool); });
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        bool shown;
    };
    const std::vector<Case> cases{
        {"enter twice, leave once", {pick(Tools::draw), enterIt, enterIt, leaveIt}, true},
        {"leave twice, enter once", {pick(Tools::draw), leaveIt, leaveIt, enterIt}, false},
        {"cursor tool while inside", {pick(Tools::draw), enterIt, pick(Tools::cursor)}, true},
        {"back to a tool while inside",
         {pick(Tools::draw), enterIt, pick(Tools::cursor), pick(Tools::erase)},
         false},
        {"tool changes outside", {pick(Tools::draw), enterIt, leaveIt, pick(Tools::text)}, true},
        {"no tool while inside", {pick(Tools::draw), enterIt, pick(std::nullopt)}, true},
    };
    for (const Case& c : cases) {
        rig.state.setTool(Tools::cursor);
        leave();
        for (const Step& step : c.steps) step();
        EXPECT_EQ(systemCursorShown(), c.shown) << c.name;
    }
}

TEST_F(SoftwareCursorTest, AMoveRepaintsOnlyTheCursorsOldAndNewPlace) {
    rig.state.strokeStore.addStroke(testing::dotAt({500, 500}));
    rig.state.setTool(Tools::draw);
    enter({100, 100});
    processEventsUntil([] { return false; }, 50);
    PaintRecorder recorder;
    layer->installEventFilter(&recorder);

    hover({400, 300});
    processEventsUntil([] { return false; }, 50);

    const QRegion allowed =
        QRegion(QRect(100 - 12, 100 - 12, 25, 25)) | QRegion(QRect(400 - 12, 300 - 12, 25, 25));
    EXPECT_FALSE(recorder.region.isEmpty()) << "the old place is painted again";
    EXPECT_TRUE((recorder.region - allowed).isEmpty())
        << "repainted " << recorder.region.boundingRect().width() << "x"
        << recorder.region.boundingRect().height();
}

TEST_F(SoftwareCursorTest, TheCursorTakesTheToolsNewColour) {
    rig.state.setTool(Tools::draw);
    enter({100, 100});
    nextFrame();
    const ToolOptions options = rig.state.toolOptions();
    rig.state.toolOptions =
        options.copyWith({.draw = options.draw().copyWith({.color = Color(0xFFFFEB3B)})});
    EXPECT_EQ(cursorLayer().config().primaryColor, Color(0xFFFFEB3B));
    EXPECT_EQ(cursorLayer().config().secondaryColor, Color(0xFF000000));

    // What it shows is the new shape, not the picture kept of the old one.
    nextFrame();
    QImage expected(cursorLayer().size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter canvas(&expected);
    FakeCursorPainter(cursorLayer().config()).paint(canvas, QSizeF(24, 24));
    canvas.end();
    QImage onScreen(expected.size(), QImage::Format_ARGB32_Premultiplied);
    onScreen.fill(Qt::transparent);
    overlay->softwareCursor().overlay().render(&onScreen, QPoint(), QRegion(),
                                               QWidget::DrawChildren);
    EXPECT_EQ(onScreen, expected);
}

// Without a compositing manager the overlay is shaped to what it paints: the
// system draws the tool's cursor, so moves change no shape, and the painted one
// comes back with blending.
TEST_F(SoftwareCursorTest, AnUnblendedOverlayHasTheSystemDrawTheToolsCursor) {
    // The overlay is the content of a top-level window, which the host marks.
    QWidget topLevel;
    topLevel.setGeometry(overlay->geometry());
    struct GivenBack {
        DrawingWindow* overlay;
        ~GivenBack() { overlay->setParent(nullptr); }
    } givenBack{overlay};
    overlay->setParent(&topLevel);
    overlay->move(0, 0);
    topLevel.show();
    overlay->show();
    rig.state.setTool(Tools::draw);
    enter({200, 150});
    nextFrame();
    ASSERT_TRUE(cursorLayer().isVisible());

    contract::publishUnblended(topLevel, true);
    hover({300, 260});
    nextFrame();
    EXPECT_FALSE(cursorLayer().isVisible());
    EXPECT_TRUE(systemCursorShown());
    const QCursor system = layer->cursor();
    ASSERT_EQ(system.shape(), Qt::BitmapCursor);
    // The crosshair's picture, its centre on the pointer.
    EXPECT_EQ(system.hotSpot(), QPoint(12, 12));
    QImage expected(24, 24, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter canvas(&expected);
    FakeCursorPainter(cursorLayer().config()).paint(canvas, QSizeF(24, 24));
    canvas.end();
    EXPECT_EQ(system.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              expected);

    // A new colour and a new tool reach the system's cursor too.
    const ToolOptions options = rig.state.toolOptions();
    rig.state.toolOptions =
        options.copyWith({.draw = options.draw().copyWith({.color = Color(0xFFFFEB3B)})});
    EXPECT_NE(
        layer->cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        expected);
    rig.state.setTool(Tools::text);
    EXPECT_EQ(layer->cursor().hotSpot(), QPoint(12, 0));
    rig.state.setTool(Tools::cursor);
    EXPECT_EQ(layer->cursor().shape(), Qt::ArrowCursor);

    rig.state.setTool(Tools::draw);
    contract::publishUnblended(topLevel, false);
    hover({320, 280});
    nextFrame();
    EXPECT_TRUE(cursorLayer().isVisible());
    EXPECT_EQ(cursorLayer().pos(), QPoint(320 - 12, 280 - 12));
    EXPECT_FALSE(systemCursorShown());
    EXPECT_EQ(layer->cursor().shape(), Qt::BlankCursor);
}

}  // namespace
}  // namespace quorvel
