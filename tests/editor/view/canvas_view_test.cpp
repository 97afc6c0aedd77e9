// An offscreen editor tab opened on a fixture template, driven by pointer events: drags,
// corner handles, priority re-picks on tiny elements, the zoom control and the rulers.

#include "editor/view/canvas_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <cmath>

#include "compat/template_compat_types.h"
#include "core/settings/date_timer_service.h"
#include "core/settings/storage_service.h"
#include "core/state/unit_bloc.h"
#include "editor/model/draw_manager.h"
#include "editor/view/canvas_manager.h"
#include "editor/view/canvas_ruler_overlay.h"
#include "editor/view/edit_custom_appbar_pc.h"
#include "editor/view/edit_main_screen.h"
#include "element_model/canvas/canvas_state.h"
#include "element_model/canvas/element_geometry.h"
#include "foundation/async/clock.h"
#include "spreadsheet/excel_state.h"
#include "support/widget_app.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/helpers/small_views.h"
#include "widgets/holder_scope.h"

using namespace qm::editor;
using qm::model::DrawAttributeItem;
using qm::model::EditType;
using qm::model::TapDirectionType;

namespace {

// Opens a three-element label in a real editor screen, plays mouse and gesture events at its
// canvas, and checks the tab's state and the painted pixels. open() gives the screen a new tab id,
// and the helpers reach the draw manager, canvas state and sheet by that same id, so a test must
// call open() before using them. Events are delivered synchronously, so most checks follow the
// gesture directly; those on focus and units wait on the event loop. The constant here creates the
// widget application during static initialisation, before a test can build a widget.
const bool kAppForCanvasViewTest = (qm::test::widgetApp(), true);

DrawAttributeItem shape(const QString& id, QRectF r) {
    DrawAttributeItem e;
    e.id = id;
    e.editType = EditType::shape;
    e.origin = r.topLeft();
    e.size = r.size();
    e.color = qm::Color::black();
    e.shapeItem =
        qm::model::KELShapeItem{.strokeWidth = 0.4, .shapeType = qm::model::ShapeType::rectangle};
    return e;
}

// LiveDatesTickWhileShown also builds on this: it passes empty content, then changes the kind to
// date and adds a date item, which leaves the text item in place.
DrawAttributeItem text(const QString& id, QRectF r, const QString& content) {
    DrawAttributeItem e;
    e.id = id;
    e.editType = EditType::text;
    e.origin = r.topLeft();
    e.size = r.size();
    e.color = qm::Color::black();
    qm::model::KELTextItem t;
    t.content = content;
    t.textStyle.fontSize = 4;
    e.textItem = t;
    return e;
}

// A 60 × 40 mm label holding a box, a text and a 1 mm square.
CanvasArgItem fixture(bool readOnly = false) {
    CanvasArgItem arg = EditMainScreen::newLabel(QSizeF(60, 40));
    // The three lie clear of each other, so a tap on a centre meets one element: the box covers x
    // 5 to 25 and y 5 to 15, the text x 5 to 45 and y 20 to 28, and the small square starts at
    // (45, 30).
    arg.patternModel.drawInfo = {
        shape(QStringLiteral("box"), QRectF(5, 5, 20, 10)),
        text(QStringLiteral("text"), QRectF(5, 20, 40, 8), QStringLiteral("Quillmark")),
        shape(QStringLiteral("tiny"), QRectF(45, 30, 1, 1))};
    // No read-only flag is handed to the screen. The tab becomes read-only through the template's
    // compatibility level alone.
    if (readOnly)
        arg.patternModel.compat =
            qm::compat::TemplateCompatResult{.level = qm::compat::TemplateCompatLevel::danger};
    return arg;
}

// Holds one editor tab per test. Gestures are given in canvas pixels and elements are measured in
// label millimetres; view() and centreOf() cross from one to the other.
class EditorTabView : public testing::Test {
protected:
    void open(bool readOnly = false) {
        // The managers and states are looked up by tab id, so a new id for each opening keeps one
        // test's selection, zoom and undo records out of the next. Screenshots relies on this when
        // it opens a second tab.
        tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        screen = std::make_unique<EditMainScreen>(tabId, fixture(readOnly));
        screen->resize(1100, 760);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        ASSERT_TRUE(screen->loaded());
    }
    // Resetting an empty pointer does nothing, so a test may close the screen itself, as
    // LiveDatesTickWhileShown does.
    void TearDown() override { screen.reset(); }

    CanvasStateShareDrawManager& dm() { return CanvasStateShareDrawManager::getOrAdd(tabId); }
    qm::model::CanvasState& state() { return qm::model::CanvasState::state(tabId); }
    CanvasGestureWidget* canvas() { return screen->canvas(); }
    // Returns a copy, so a value taken before a gesture stays as it was and a fresh call is needed
    // to see the change. It searches the full list, hidden elements included, which is how a
    // deleted element can still be asked for isShow. An unknown id records a failure and gives
    // back a default element.
    DrawAttributeItem item(const QString& id) {
        for (const auto& e : state().drawList())
            if (e.id == id) return e;
        ADD_FAILURE() << "no element " << id.toStdString();
        return {};
    }
    // Counts the shown elements only. Deleting hides an element rather than taking it out of
    // drawList(), so this count is what shows a delete.
    int shownCount() { return int(state().showDrawList().size()); }
    // Rounds to whole pixels, as mouse events here carry integer positions. The result depends on
    // the current zoom and pan, so a point must be worked out again after either changes.
    QPoint view(QPointF mm) { return canvas()->controller().toView(mm).toPoint(); }
    QPoint centreOf(const QString& id) { return view(qm::model::center(item(id))); }

    // The buttons argument is the set held once the event has happened: left for a press or a
    // move, none for a release. sendEvent() returns after the canvas has handled the event.
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent ev(type, at, canvas()->mapToGlobal(at), Qt::LeftButton, buttons,
                       Qt::NoModifier);
        QApplication::sendEvent(canvas(), &ev);
    }
    void tap(QPoint at) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // Moves in even steps, and the last one lands exactly on the target: (80, 40) in 8 steps
    // advances by (10, 5) each time. The step count matters where a test counts reactions to each
    // move, as the locked element's does.
    void drag(QPoint from, QPoint to, int steps = 8) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    QString tabId;
    std::unique_ptr<EditMainScreen> screen;
};

TEST_F(EditorTabView, DragMovesTheSelectionAndRecordsOneUndo) {
    open();
    // The tap has to come first: with nothing selected, the same drag would pan the canvas instead
    // of moving the box.
    tap(centreOf(QStringLiteral("box")));
    ASSERT_TRUE(item(QStringLiteral("box")).selected);
    const QPointF before = item(QStringLiteral("box")).origin;
    const int records = int(state().recordList().size());
    // The scale is in pixels per millimetre, so a drag of 80 pixels must move the element 80 / s
    // millimetres.
    const double s = state().canvasScale();
    drag(centreOf(QStringLiteral("box")), centreOf(QStringLiteral("box")) + QPoint(80, 40));
    const QPointF after = item(QStringLiteral("box")).origin;
    EXPECT_NEAR(after.x() - before.x(), 80 / s, 1e-6);
    EXPECT_NEAR(after.y() - before.y(), 40 / s, 1e-6);
    // The drag sends eight moves, yet they must end up as a single record, so that one undo()
    // takes the box all the way back.
    EXPECT_EQ(int(state().recordList().size()), records + 1);
    EXPECT_FALSE(state().moving());
    dm().undo();
    EXPECT_EQ(item(QStringLiteral("box")).origin, before);
}

// The drag's undo record comes after its last change of the list: the top bar's Undo lights
// up with it, and Redo once it was used.
TEST_F(EditorTabView, TheTopBarsUndoFollowsADraggedMove) {
    open();
    // Asks the bar for the button at every call, so it reads the model in force at that moment. A
    // button that is not found counts as disabled.
    const auto enabled = [&](const char* title) {
        const auto* b = screen->topBar()->button(QString::fromLatin1(title));
        return b && b->model().enabled;
    };
    tap(centreOf(QStringLiteral("box")));
    ASSERT_TRUE(item(QStringLiteral("box")).selected);
    ASSERT_FALSE(enabled("Undo"));
    drag(centreOf(QStringLiteral("box")), centreOf(QStringLiteral("box")) + QPoint(80, 40));
    EXPECT_TRUE(enabled("Undo"));
    EXPECT_FALSE(enabled("Redo"));
    dm().undo();
    EXPECT_FALSE(enabled("Undo"));
    EXPECT_TRUE(enabled("Redo"));
}

// Undo of a drag of every element, from the top bar's button: the views hear of it once, with
// everything selected again and the top bar's fields back on the selection's first frame.
TEST_F(EditorTabView, UndoOfADragOfAllRestoresTheFrameInTheTopBarsFields) {
    open();
    auto& m = dm();
    const auto held = m.hooks.controlHeld;
    // The hook answers for the Control key. It says "held" just while everything is being chosen
    // and is put back before the drag, so the later gestures see the usual key state.
    m.hooks.controlHeld = [] { return true; };
    m.chooseAllItem();
    m.hooks.controlHeld = held;
    ASSERT_EQ(m.selectedList().size(), 3);
    const char* titles[] = {"X-Axis", "Y-Axis", "Width", "Height"};
    // Reads the numbers the four fields were configured with, in a fixed order, so two snapshots
    // can be compared whole. An empty field stays an empty optional and is part of the comparison.
    const auto shown = [&] {
        QList<std::optional<double>> v;
        for (const char* t : titles)
            v << screen->topBar()->field(QString::fromLatin1(t))->config().initNumber;
        return v;
    };
    const auto framed = shown();
    const QPointF frameAt = m.activeItem()->origin;
    drag(centreOf(QStringLiteral("text")), centreOf(QStringLiteral("text")) + QPoint(40, 30));
    // Both the frame and the fields must have changed by now, or finding the old values after the
    // undo would prove nothing.
    ASSERT_NE(m.activeItem()->origin, frameAt);
    ASSERT_NE(shown(), framed);

    int notices = 0;
    // Serves as the connection's context and is declared after the counter, so it is destroyed
    // first and the lambda cannot run on a dead counter. Connecting after the drag leaves the
    // drag's own notices out of the count.
    QObject receiver;
    QObject::connect(&state(), &qm::model::CanvasState::drawListChanged, &receiver,
                     [&] { ++notices; });
    auto* undo = screen->topBar()->button(QStringLiteral("Undo"));
    ASSERT_TRUE(undo);
    QTest::mouseClick(undo, Qt::LeftButton, Qt::NoModifier, undo->rect().center(), 20);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(m.selectedList().size(), 3);
    EXPECT_TRUE(m.activeItem() && qm::model::isMultipleBox(*m.activeItem()));
    EXPECT_EQ(m.activeItem()->origin, frameAt);
    EXPECT_EQ(shown(), framed);
}

TEST_F(EditorTabView, DragWithNothingSelectedPansEvenOverAnElement) {
    open();
    const QPointF position = state().canvasPosition();
    const QPointF origin = item(QStringLiteral("box")).origin;
    drag(centreOf(QStringLiteral("box")), centreOf(QStringLiteral("box")) + QPoint(50, -30));
    // The pan is kept in screen pixels, so the drag's (50, -30) is added as it stands, with no
    // division by the scale as there is for a moved element.
    EXPECT_EQ(state().canvasPosition(), position + QPointF(50, -30));
    EXPECT_EQ(item(QStringLiteral("box")).origin, origin);
    EXPECT_FALSE(dm().hasSelected());
}

TEST_F(EditorTabView, CornerHandlesDeleteAndCopyTheSelectedElement) {
    open();
    const auto box = item(QStringLiteral("box"));
    // Taken once and reused: the taps below select, hide or copy but do not move the box, so its
    // corners stay valid.
    const QRectF b = qm::model::rotatedAabb(box);
    const int shown = shownCount();
    // Unselected, a tap on the corner selects rather than deletes.
    tap(view(b.topLeft()) + QPoint(3, 3));
    ASSERT_TRUE(item(QStringLiteral("box")).selected);
    EXPECT_EQ(shownCount(), shown);
    // Selected: the top-left corner (just outside the box) deletes.
    tap(view(b.topLeft()) + QPoint(-6, -6));
    // The element is hidden, not gone, so item() still finds it and isShow tells of the delete.
    EXPECT_FALSE(item(QStringLiteral("box")).isShow);
    EXPECT_EQ(shownCount(), shown - 1);
    // The top-right corner copies.
    const QRectF t = qm::model::rotatedAabb(item(QStringLiteral("text")));
    tap(centreOf(QStringLiteral("text")));
    tap(view(t.topRight()) + QPoint(4, -4));
    // The delete took the count one below the start and the copy brings it back, so 3 became 2 and
    // is 3 again.
    EXPECT_EQ(shownCount(), shown);
    EXPECT_TRUE(item(QStringLiteral("text")).isShow);
    // A tap on empty canvas clears the selection.
    tap(view(QPointF(55, 3)));
    EXPECT_FALSE(dm().hasSelected());
}

// Each corner handle of the selection names what it does; nothing is named elsewhere or with
// nothing selected.
TEST_F(EditorTabView, CornerHandlesSayWhatTheyDo) {
    open();
    const QRectF b = qm::model::rotatedAabb(item(QStringLiteral("box")));
    // The same point that reads "Delete" once the box is selected; here it must give an empty
    // string, as no handle is present yet.
    EXPECT_EQ(canvas()->handleToolTip(view(b.topLeft()) + QPoint(-6, -6)), QString());
    tap(centreOf(QStringLiteral("box")));
    const struct {
        QPoint at;
        const char* tip;
    } cases[] = {{view(b.topLeft()) + QPoint(-6, -6), "Delete"},
                 {view(b.topRight()) + QPoint(4, -4), "Copy"},
                 {view(b.bottomRight()) + QPoint(3, 3), "Resize"},
                 {centreOf(QStringLiteral("box")), ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        EXPECT_EQ(canvas()->handleToolTip(c.at), QString::fromLatin1(c.tip));
    }
    // Locking swaps the role of the bottom-right corner: the point that read "Resize" above now
    // reads "Unlock".
    dm().changeLock(true, item(QStringLiteral("box")));
    EXPECT_EQ(canvas()->handleToolTip(view(b.bottomRight()) + QPoint(3, 3)), "Unlock");
}

TEST_F(EditorTabView, TinyElementsRePickByPriority) {
    open();
    const auto tiny = item(QStringLiteral("tiny"));
    // At under 20 pixels across, the handle areas of all corners reach the element's centre, so
    // one point matches several handles and the pick depends on priority. If the opening zoom ever
    // made the square larger, the checks below would no longer test that.
    ASSERT_LT(tiny.size.width() * state().canvasScale(), 20);  // handle areas overlap
    tap(centreOf(QStringLiteral("tiny")));
    ASSERT_TRUE(item(QStringLiteral("tiny")).selected);
    auto& c = canvas()->controller();
    const QPoint middle = centreOf(QStringLiteral("tiny"));
    struct Case {
        CanvasGestureIntent intent;
        TapDirectionType part;
    };
    // The same pixel is asked twice and only the intent differs: a tap resolves to the top-right
    // corner, which copies, and a drag to the bottom-right corner, which resizes.
    for (const Case k : {Case{CanvasGestureIntent::tap, TapDirectionType::topRight},
                         Case{CanvasGestureIntent::drag, TapDirectionType::bottomRight}}) {
        const auto hit = c.hitTest(middle, k.intent);
        ASSERT_TRUE(hit.item);
        EXPECT_EQ(hit.item->id, QStringLiteral("tiny"));
        EXPECT_EQ(hit.tapDirectionType, k.part);
    }
    // The click copies (never deletes).
    const int shown = shownCount();
    tap(middle);
    EXPECT_EQ(shownCount(), shown + 1);
    EXPECT_TRUE(item(QStringLiteral("tiny")).isShow);
}

TEST_F(EditorTabView, DragFromTheOverlapOfATinyElementResizesIt) {
    open();
    const auto tiny = item(QStringLiteral("tiny"));
    tap(centreOf(QStringLiteral("tiny")));
    ASSERT_TRUE(item(QStringLiteral("tiny")).selected);
    const QPoint middle = centreOf(QStringLiteral("tiny"));
    const int records = int(state().recordList().size());
    drag(middle, middle + QPoint(30, 30));
    // The square is under 20 pixels per millimetre wide, so 30 pixels of drag is more than 1.5 mm,
    // which leaves room for the margin of 1 mm asked here.
    EXPECT_GT(item(QStringLiteral("tiny")).size.width(), tiny.size.width() + 1);
    // An unmoved origin is what tells a resize from a move: the bottom-right corner is pulled
    // while the top-left one stays.
    EXPECT_EQ(item(QStringLiteral("tiny")).origin, tiny.origin);
    EXPECT_GT(int(state().recordList().size()), records);
}

TEST_F(EditorTabView, LockedElementsUnlockAtTheirCornerAndWarnWhenDragged) {
    open();
    QStringList toasts;
    // Collects the messages in a list so they can be counted. The manager belongs to the tab, so
    // the hook is set after open().
    dm().hooks.toast = [&](const QString& t) { toasts << t; };
    tap(centreOf(QStringLiteral("box")));
    dm().changeLock(true, item(QStringLiteral("box")));
    ASSERT_TRUE(item(QStringLiteral("box")).locked);
    const QPointF origin = item(QStringLiteral("box")).origin;
    // Four steps rather than the default eight, which fixes the number of warnings expected below.
    drag(centreOf(QStringLiteral("box")), centreOf(QStringLiteral("box")) + QPoint(40, 0), 4);
    EXPECT_EQ(item(QStringLiteral("box")).origin, origin);
    EXPECT_EQ(toasts.size(), 4);  // one per update
    EXPECT_TRUE(toasts.contains(QStringLiteral("Locked and immovable")));
    // A tap on the lock corner unlocks; on an unlocked element it only selects.
    const QRectF b = qm::model::rotatedAabb(item(QStringLiteral("box")));
    tap(view(b.bottomRight()) + QPoint(3, 3));
    EXPECT_FALSE(item(QStringLiteral("box")).locked);
    tap(view(b.bottomRight()) + QPoint(3, 3));
    EXPECT_FALSE(item(QStringLiteral("box")).locked);
    // The second tap fell on what is now the resize corner, and as a tap it changes nothing but
    // keeps the box selected.
    EXPECT_TRUE(item(QStringLiteral("box")).selected);
}

TEST_F(EditorTabView, ChromeKeepsItsScreenSizeAtAnyZoom) {
    open();
    tap(centreOf(QStringLiteral("box")));
    auto& cm = CanvasManager::getOrAdd(tabId);
    for (int percent : {50, 100, 250}) {
        SCOPED_TRACE(percent);
        // Zoom percentages are relative to the scale the tab started with, not to one pixel per
        // millimetre.
        cm.setCanvasScale(cm.initScale() * percent / 100.0);
        // The label's corner at (120, 120) on screen, so the box stays in view.
        const double sc = state().canvasScale();
        // Zoom acts about the label's centre, (30, 20), so the corner would wander with the scale;
        // this term cancels that. At a scale of 5 the position becomes (240, 200), and the corner
        // is still at (120, 120).
        state().setCanvasPosition(QPointF(120, 120) - QPointF(30, 20) * (1 - sc));
        QImage img(canvas()->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        // Painting into an image of the canvas's own size keeps one image pixel to one canvas
        // pixel, so points from view() can be used as pixel positions directly. The painter is
        // ended before the pixels are read.
        canvas()->paintCanvas(p);
        p.end();
        // The green frame is one pixel wide on the box's left edge, half way down.
        const QRectF b = qm::model::rotatedAabb(item(QStringLiteral("box")));
        const QPoint left = view(QPointF(b.left(), b.center().y()));
        int green = 0;
        // Nine pixels are searched across the edge, as view() rounds and the line may fall on
        // either side. White has equal green and red, so it does not count; a line that grew with
        // the zoom would exceed the limit of two.
        for (int x = left.x() - 4; x <= left.x() + 4; ++x) {
            const QColor c = img.pixel(x, left.y());
            green += c.green() > c.red() + 60;
        }
        // One pixel, or two half-covered ones where the edge falls between pixels.
        EXPECT_GE(green, 1);
        EXPECT_LE(green, 2);
        // The delete mark is a 20 px badge centred on the top-left corner.
        const QPoint tl = view(b.topLeft());
        // The row runs 14 pixels to each side, past the badge's radius of 10, so a badge that grew
        // with the zoom would show as more than 20 red pixels. The low limit of 8 leaves room for
        // whatever is drawn over the red. White fails the test on its green part.
        int red = 0;
        for (int x = tl.x() - 14; x <= tl.x() + 14; ++x)
            red += QColor(img.pixel(x, tl.y())).red() > 200 &&
                   QColor(img.pixel(x, tl.y())).green() < 120;
        EXPECT_GE(red, 8);
        EXPECT_LE(red, 20);
    }
}

TEST_F(EditorTabView, ChromeLiesOnTheRotatedBoundsWithMarksByKind) {
    open();
    DrawAttributeItem pic;
    pic.id = QStringLiteral("pic");
    pic.editType = EditType::picture;
    pic.origin = QPointF(35, 5);
    pic.size = QSizeF(15, 15);
    // An empty picture item is enough: the marks depend on the element's kind, not on there being
    // an image to show.
    pic.pictureItem = qm::model::KELPictureItem{};
    dm().putDrawItem(pic);
    auto render = [&] {
        QImage img(canvas()->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        canvas()->paintCanvas(p);
        return img;
    };
    auto isAccent = [](QColor c) { return c.green() > 150 && c.red() < 100 && c.blue() < 150; };
    struct Case {
        QString id;
        double angle;
        bool bottomLeftMark;
    };
    // At 45 degrees the 20 by 10 mm box has bounds about 21.2 mm square, so their left edge is
    // near x = 4.4 instead of 5 and their top corners lie well away from the box's own. The
    // picture is not turned, and it is the one expected to have a fourth mark.
    for (const Case& c :
         {Case{QStringLiteral("box"), 45, false}, Case{QStringLiteral("pic"), 0, true}}) {
        SCOPED_TRACE(c.id.toStdString());
        // Clears the selection left by the previous case, so that the tap below starts from
        // nothing selected and cannot act on an old handle.
        dm().checkItemOrOutSide(std::nullopt);
        dm().upDataBasic({.checkedItem = item(c.id), .changes = {.angle = c.angle}});
        tap(centreOf(c.id));
        ASSERT_TRUE(item(c.id).selected);
        const QImage img = render();
        const QRectF b = qm::model::rotatedAabb(item(c.id));
        // The frame runs along the rotated bounds, not the element's own box.
        const QPoint midLeft = view(QPointF(b.left(), b.center().y()));
        bool frame = false;
        for (int x = midLeft.x() - 1; x <= midLeft.x() + 1; ++x) {
            const QColor px = img.pixel(x, midLeft.y());
            frame |= px.green() - px.red() > 40;  // a one-pixel line, maybe across two
        }
        EXPECT_TRUE(frame);
        // Marks are badges centred on the corners; looked at beside their glyphs.
        auto mark = [&](QPointF corner) {
            return isAccent(img.pixel(view(corner) + QPoint(5, -5)));
        };
        EXPECT_TRUE(mark(b.topRight()));     // copy
        EXPECT_TRUE(mark(b.bottomRight()));  // resize
        // Compared with the expected value rather than just required, so a mark that appears on a
        // shape fails as well.
        EXPECT_EQ(mark(b.bottomLeft()), c.bottomLeftMark);
    }
}

TEST_F(EditorTabView, LiveDatesTickWhileShown) {
    open();
    // The listener count is shared by the whole process, so the checks are made against the count
    // found here rather than against zero.
    const int before = qm::core::DateTimerService::listenerCount();
    DrawAttributeItem date = text(QStringLiteral("date"), QRectF(5, 32, 30, 6), QString());
    date.editType = EditType::date;
    date.dateItem = qm::model::KELDateItem{.isRealTime = true};
    dm().putDrawItem(date);
    EXPECT_EQ(qm::core::DateTimerService::listenerCount(), before + 1);
    EXPECT_TRUE(qm::core::DateTimerService::isRunning());
    dm().remove(item(QStringLiteral("date")));  // hidden: no longer shown
    EXPECT_EQ(qm::core::DateTimerService::listenerCount(), before);
    // The removed element is still in the list, hidden, under its old id, so the second one needs
    // an id of its own.
    date.id = QStringLiteral("date 2");
    dm().putDrawItem(date);
    EXPECT_EQ(qm::core::DateTimerService::listenerCount(), before + 1);
    screen.reset();
    // Closing the tab with a live date still shown must also give up its listener.
    EXPECT_EQ(qm::core::DateTimerService::listenerCount(), before);
}

TEST_F(EditorTabView, ZoomButtonsClampAtFiveAndThreeHundredPercent) {
    open();
    auto* zoom = canvas()->scaleWidget();
    EXPECT_EQ(zoom->percentText(), QStringLiteral("100%"));
    // One click is five percent, so 100 to 300 takes 40 clicks and the remaining 20 press against
    // the limit. On the way down, 300 to 5 takes 59 of the 80.
    for (int i = 0; i < 60; ++i) QTest::mouseClick(zoom->scaleUpButton(), Qt::LeftButton);
    EXPECT_EQ(zoom->percentText(), QStringLiteral("300%"));
    EXPECT_FALSE(zoom->canScaleUp());
    auto& cm = CanvasManager::getOrAdd(tabId);
    EXPECT_NEAR(state().canvasScale(), cm.initScale() * 3, 1e-9);
    for (int i = 0; i < 80; ++i) QTest::mouseClick(zoom->scaleDownButton(), Qt::LeftButton);
    EXPECT_EQ(zoom->percentText(), QStringLiteral("5%"));
    EXPECT_FALSE(zoom->canScaleDown());
    EXPECT_TRUE(zoom->canScaleUp());
    // Steps start from the rounded percent shown.
    cm.setCanvasScale(cm.initScale() * 1.024);
    EXPECT_EQ(zoom->percentText(), QStringLiteral("102%"));
    QTest::mouseClick(zoom->scaleUpButton(), Qt::LeftButton);
    EXPECT_EQ(zoom->percentText(), QStringLiteral("107%"));
    // A pinch sets the zoom from its start, clamped too.
    canvas()->controller().dragStart(QPointF(300, 300));
    // A factor of 100 is far past the limit, so the scale must stop at the maximum instead of
    // following the pinch.
    canvas()->controller().dragUpdate(QPointF(300, 300), 100, 2);
    canvas()->controller().dragEnd(2);
    EXPECT_NEAR(state().canvasScale(), cm.maxScale(), 1e-9);
    QTest::mouseClick(zoom->resetButton(), Qt::LeftButton);
    EXPECT_EQ(zoom->percentText(), QStringLiteral("100%"));
    EXPECT_FALSE(cm.needResetCanvas());
}

// The zoom control sits in the shared floating panel, its white box 20 px from the canvas
// area's right and bottom edges; the shadow lies beyond.
TEST_F(EditorTabView, ZoomControlIsTheSharedPanelTwentyPixelsFromTheCorner) {
    open();
    auto* zoom = canvas()->scaleWidget();
    auto* panel = zoom->findChild<qm::widgets::MenuContainer*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isAncestorOf(zoom->scaleUpButton()));
    EXPECT_TRUE(panel->isAncestorOf(zoom->resetButton()));
    // The panel widget includes its shadow, so the margin is taken off every side to get the white
    // box that the distance is measured from.
    const int m = qm::widgets::MenuContainer::shadowMargin();
    const QRect white =
        QRect(panel->mapTo(canvas(), QPoint(0, 0)), panel->size()).adjusted(m, m, -m, -m);
    // QRect::right() is the last pixel column inside the rectangle and the canvas's last column is
    // width() - 1, so the difference is the number of free pixels between them.
    EXPECT_EQ(canvas()->width() - 1 - white.right(), 20);
    EXPECT_EQ(canvas()->height() - 1 - white.bottom(), 20);
    // The panel is white inside its box.
    const QImage shot = panel->grab().toImage();
    EXPECT_EQ(shot.pixelColor(m + 4, shot.height() / 2), QColor(Qt::white));
}

TEST_F(EditorTabView, HoldingZoomInRepeatsUntilThreeHundredPercent) {
    qm::FakeClock clock;
    // Installed before open(), so the tab is built with the fake clock already in force and time
    // passes just where the test advances it.
    qm::Clock::Override useFake(clock);
    open();
    auto& cm = CanvasManager::getOrAdd(tabId);
    // Two steps below the limit: the long press itself takes 290 to 295 and the first repeat
    // reaches 300, so the stop can be seen after a single repeat.
    cm.setCanvasScale(cm.initScale() * 2.9);
    auto* zoom = canvas()->scaleWidget();
    ASSERT_EQ(zoom->percentText(), QStringLiteral("290%"));
    QTest::mousePress(zoom->scaleUpButton(), Qt::LeftButton);
    // One millisecond short of the 500 at which the press counts as long, so nothing may have
    // changed yet.
    clock.advanceMs(499);
    EXPECT_EQ(zoom->percentText(), QStringLiteral("290%"));
    clock.advanceMs(1);  // recognised as a long press: one step
    EXPECT_EQ(zoom->percentText(), QStringLiteral("295%"));
    clock.advanceMs(100);
    EXPECT_EQ(zoom->percentText(), QStringLiteral("300%"));
    EXPECT_FALSE(zoom->canScaleUp());
    EXPECT_FALSE(zoom->scaleUpButton()->isRepeating());  // stopped there
    clock.advanceMs(1000);
    EXPECT_EQ(zoom->percentText(), QStringLiteral("300%"));
    QTest::mouseRelease(zoom->scaleUpButton(), Qt::LeftButton);
    // Letting go after a long press must not count as a click on top of the repeats.
    EXPECT_EQ(zoom->percentText(), QStringLiteral("300%"));
}

TEST_F(EditorTabView, TrackpadPinchZoomsAndNeverMovesElements) {
    open();
    tap(centreOf(QStringLiteral("box")));
    const QPointF origin = item(QStringLiteral("box")).origin;
    const double start = state().canvasScale();
    // The centre is worked out again for each event because the zoom before it may have shifted
    // the box on screen. The box is selected and under the gesture, which is where a mouse drag
    // would move it.
    auto pinch = [&](Qt::NativeGestureType type, double value) {
        const QPointF at = centreOf(QStringLiteral("box"));
        QNativeGestureEvent ev(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                               canvas()->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(canvas(), &ev);
    };
    pinch(Qt::BeginNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, 0.25);
    pinch(Qt::ZoomNativeGesture, 0.2);
    pinch(Qt::EndNativeGesture, 0);
    // Each value is a change relative to the scale reached so far, so the two multiply: 1.25 × 1.2
    // = 1.5 times the start, not 1.45 as adding them would give.
    EXPECT_NEAR(state().canvasScale(), start * 1.25 * 1.2, 1e-9);
    EXPECT_EQ(item(QStringLiteral("box")).origin, origin);
    EXPECT_FALSE(state().moving());
}

TEST_F(EditorTabView, RulersFollowTheLabelAndMarkTheSelection) {
    open();
    tap(centreOf(QStringLiteral("box")));
    const auto h = screen->rulers()->horizontalRuler();
    const auto v = screen->rulers()->verticalRuler();
    const QPointF labelTopLeft = canvas()->controller().toView(QPointF(0, 0));
    // The origins are in canvas pixels, while the paper length and the highlighted range below are
    // in millimetres.
    EXPECT_NEAR(h.origin, labelTopLeft.x(), 1e-9);
    EXPECT_NEAR(v.origin, labelTopLeft.y(), 1e-9);
    EXPECT_EQ(h.paperLength, 60);
    EXPECT_EQ(v.paperLength, 40);
    ASSERT_TRUE(h.highlight);
    const QRectF b = qm::model::rotatedAabb(item(QStringLiteral("box")));
    EXPECT_NEAR(h.highlight->first, b.left(), 1e-9);
    EXPECT_NEAR(h.highlight->second, b.right(), 1e-9);
    // Rulers let clicks through to the canvas.
    EXPECT_TRUE(screen->rulers()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The rulers follow the application's unit: built in inches when it is inch, and again
// whenever it changes.
TEST_F(EditorTabView, RulersFollowTheApplicationsUnit) {
    // The unit holder announces a new unit once it is stored: a settings file of the test's.
    QTemporaryDir settings;
    // The store is a single shared instance, so whatever is open is closed before the temporary
    // file takes its place. The guard below is declared after the folder and so runs before it is
    // deleted.
    qm::core::StorageService::instance().close();
    qm::core::StorageService::instance().open(settings.filePath(QStringLiteral("settings.json")));
    const auto closeStore = qScopeGuard([] { qm::core::StorageService::instance().close(); });
    QWidget host;
    qm::widgets::HolderScope::of(&host).provide<qm::core::UnitBloc>(
        [](QObject* parent) { return new qm::core::UnitBloc(parent); });
    auto* units = qm::widgets::HolderScope::find<qm::core::UnitBloc>(&host);
    ASSERT_NE(units, nullptr);
    units->add(qm::core::UnitChanged{qm::core::SupportedUnit::inch});
    ASSERT_TRUE(QTest::qWaitFor([&] { return units->unit() == qm::core::SupportedUnit::inch; }));
    // Built before it is placed under the window's holders, as a new tab is.
    open();
    // With no host above it, the screen finds no unit holder and starts in millimetres; the change
    // to inches must come from placing it under the host.
    EXPECT_EQ(screen->rulers()->unit(), qm::canvas::RulerUnit::mm);
    host.resize(1100, 760);
    // Changing a widget's parent hides it, which is why the screen is shown again below along with
    // the host.
    screen->setParent(&host);
    // The screen is the fixture's: it leaves the host before the host goes.
    const auto leave = qScopeGuard([&] {
        if (screen) screen->setParent(nullptr);
    });
    host.show();
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::qWait(10);
    ASSERT_NE(screen->rulers(), nullptr);
    EXPECT_EQ(screen->rulers()->unit(), qm::canvas::RulerUnit::inch);
    EXPECT_EQ(screen->rulers()->horizontalRuler().config.unit, qm::canvas::RulerUnit::inch);
    units->add(qm::core::UnitChanged{qm::core::SupportedUnit::mm});
    // The rulers are built again when the unit changes, so they are fetched and checked for null
    // at each look instead of keeping a pointer from before.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->rulers() && screen->rulers()->unit() == qm::canvas::RulerUnit::mm; }));
    // A child widget created under a window already on screen stays hidden until it is shown, so
    // the rebuilt rulers must have been shown too.
    EXPECT_TRUE(screen->rulers()->isVisible());
}

// Choosing a text element on the canvas gives its text entry the caret, after the text so
// that typing goes on from there; a shape does not.
TEST_F(EditorTabView, ChoosingATextFocusesItsTextEntry) {
    open();
    tap(centreOf(QStringLiteral("box")));
    // Gives the event loop time to deliver a late change of focus, so that a shape which wrongly
    // takes it is noticed.
    QTest::qWait(10);
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_FALSE(focused && focused->objectName() == QStringLiteral("contentField"));
    tap(centreOf(QStringLiteral("text")));
    ASSERT_TRUE(QTest::qWaitFor([] {
        const QWidget* f = QApplication::focusWidget();
        return f && f->objectName() == QStringLiteral("contentField");
    }));
    const auto* field = qobject_cast<const QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Quillmark"));
    EXPECT_TRUE(field->textCursor().atEnd());
    EXPECT_FALSE(field->textCursor().hasSelection());
}

TEST_F(EditorTabView, ReadOnlyTabIgnoresEveryGesture) {
    open(true);
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("readOnlyBanner")));
    tap(centreOf(QStringLiteral("box")));
    EXPECT_FALSE(dm().hasSelected());
    const QPointF position = state().canvasPosition();
    // In an editable tab this drag would pan the canvas, as nothing is selected.
    drag(QPoint(300, 300), QPoint(350, 350));
    EXPECT_EQ(state().canvasPosition(), position);
    // Its zoom control does not react.
    QTest::mouseClick(canvas()->scaleWidget()->scaleUpButton(), Qt::LeftButton);
    EXPECT_EQ(canvas()->scaleWidget()->percentText(), QStringLiteral("100%"));
}

}  // namespace

namespace {

TEST_F(EditorTabView, TheHatchFollowsTheTabsBindingsAtOnce) {
    open();
    tap(centreOf(QStringLiteral("text")));
    ASSERT_TRUE(item(QStringLiteral("text")).selected);
    // Inside the element's box, clear of its outline and corner marks.
    const QRectF box = qm::model::rotatedAabb(item(QStringLiteral("text")));
    // The corner marks are 20 pixel badges centred on the corners and so reach 10 pixels inwards;
    // 14 from the sides clears them, and 3 from top and bottom clears the outline.
    const QRect inner =
        QRect(view(box.topLeft()), view(box.bottomRight())).adjusted(14, 3, -14, -3);
    // grab() paints the canvas afresh, so a difference shows that painting reads the bindings as
    // they are now, without waiting for a scheduled repaint.
    const auto grab = [&] { return canvas()->grab().toImage().copy(inner); };
    const QImage plain = grab();
    auto& sheet = qm::spreadsheet::ExcelState::state(tabId);
    sheet.bind(QStringLiteral("text"), QStringLiteral("Name"));
    const QImage hatched = grab();  // no canvas change was needed
    EXPECT_NE(hatched, plain);
    int darker = 0;
    // Counts every pixel that differs, whichever way it changed. More than a fifth of the area
    // must differ, so a stray mark or a single line is not enough.
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) darker += hatched.pixel(x, y) != plain.pixel(x, y);
    EXPECT_GT(darker, plain.width() * plain.height() / 5);
    sheet.unbind(QStringLiteral("text"));
    EXPECT_EQ(grab(), plain);
    // An unselected bound element shows no hatch.
    sheet.bind(QStringLiteral("text"), QStringLiteral("Name"));
    tap(centreOf(QStringLiteral("box")));
    EXPECT_FALSE(item(QStringLiteral("text")).selected);
    const QImage unselected = grab();
    tap(centreOf(QStringLiteral("text")));
    // The binding stays throughout and just the selection changes, so the difference comes from
    // choosing the element again.
    EXPECT_NE(grab(), unselected);
}

// QM_SHOTS_DIR=folder keeps pictures of the editor: a selection, and the same during a drag
// with its alignment lines. Run under Xvfb with QT_QPA_PLATFORM=xcb to see the real window.
TEST_F(EditorTabView, Screenshots) {
    const QString dir = qEnvironmentVariable("QM_SHOTS_DIR");
    // Without a folder the test is skipped, not failed. The folder must exist already, since
    // saving a picture does not create it and a failed save fails the test.
    if (dir.isEmpty()) GTEST_SKIP() << "QM_SHOTS_DIR is not set";
    open();
    dm().putDrawBarCode(EditType::twoCode);
    dm().putDrawBarCode(EditType::oneCode);
    DrawAttributeItem bound =
        text(QStringLiteral("bound"), QRectF(30, 5, 25, 7), QStringLiteral("Price"));
    // The element carries its own sheet data, and the tab's sheet state is given the binding
    // separately below.
    bound.textItem->excelDataItem = qm::model::ExcelDataItem{QStringLiteral("f"), {}, {}, true};
    dm().putDrawItem(bound);
    qm::spreadsheet::ExcelState::state(tabId).bind(QStringLiteral("bound"),
                                                   QStringLiteral("Price"));
    tap(centreOf(QStringLiteral("bound")));
    QTest::qWait(50);
    ASSERT_TRUE(screen->grab().save(dir + QStringLiteral("/editor_selection.png")));
    tap(centreOf(QStringLiteral("text")));
    const QPoint from = centreOf(QStringLiteral("text"));
    // The drag is sent by hand because drag() would end with a release, and the alignment lines
    // are to be caught while the button is still held. The release comes after the picture, at the
    // last move's point: 4 steps of (10, 6) make (40, 24).
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        send(QEvent::MouseMove, from + QPoint(10 * i, 6 * i), Qt::LeftButton);
    QTest::qWait(50);
    ASSERT_TRUE(screen->grab().save(dir + QStringLiteral("/editor_dragging.png")));
    send(QEvent::MouseButtonRelease, from + QPoint(40, 24), Qt::NoButton);
    // The first tab is closed before open() makes a read-only one with a new id, so none of the
    // elements added above appear in the last picture.
    screen.reset();
    open(true);
    QTest::qWait(50);
    ASSERT_TRUE(screen->grab().save(dir + QStringLiteral("/editor_read_only.png")));
}

}  // namespace
