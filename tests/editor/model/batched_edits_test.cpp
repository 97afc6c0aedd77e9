// Edits of many elements at once: select-all, undo and redo of a move of everything. The
// views hear of such an edit once, with the selection and its frame already in place, and
// select-all ends as tapping every shown element in turn would.

#include <QObject>

#include "draw_manager_test_support.h"

namespace qm::editor::test {
namespace {

class BatchedEditsTest : public TabTest {
protected:
    int notices = 0;
    QObject receiver;

    void listen() {
        QObject::connect(&cs(), &model::CanvasState::drawListChanged, &receiver,
                         [this] { ++notices; });
    }
};

// The elements of one label, fixed ids: texts, a rounded shape, a locked and a hidden text.
DrawList mixed() {
    auto at = [](const char* id, EditType kind, QRectF r) {
        DrawAttributeItem e = box(kind, r);
        e.id = QString::fromLatin1(id);
        return e;
    };
    DrawAttributeItem rounded = at("rounded", EditType::shape, QRectF(15, 1, 10, 4));
    rounded.shapeItem->shapeType = model::ShapeType::roundedRectangle;
    rounded.shapeItem->roundedCorner = 40;
    DrawAttributeItem locked = at("locked", EditType::text, QRectF(30, 20, 5, 5));
    locked.locked = true;
    DrawAttributeItem hidden = at("hidden", EditType::text, QRectF(40, 1, 5, 5));
    hidden.isShow = false;
    return {at("a", EditType::text, QRectF(1, 1, 10, 5)),
            rounded,
            locked,
            hidden,
            at("b", EditType::text, QRectF(1, 20, 10, 5)),
            at("c", EditType::shape, QRectF(20, 25, 8, 8))};
}

TEST_F(BatchedEditsTest, SelectAllEndsAsTappingEveryShownElementInTurn) {
    struct Case {
        const char* name;
        // Selected before, the first with a plain tap and the others with the control key.
        QStringList selected;
        bool ctrl;
        bool readOnly;
    };
    const Case cases[] = {
        {"nothing, control held", {}, true, false},
        {"nothing, no control key", {}, false, false},
        {"one, control held", {"b"}, true, false},
        {"one, no control key", {"b"}, false, false},
        {"the locked one, no control key", {"locked"}, false, false},
        {"two, no control key", {"a", "c"}, false, false},
        {"the last, no control key", {"c"}, false, false},
        {"everything", {"a", "rounded", "b", "c"}, true, false},
        {"read-only, control held", {}, true, true},
        {"read-only, one, control held", {"a"}, true, true},
        {"read-only, no control key", {"a"}, false, true},
    };
    struct Outcome {
        DrawList list;
        QStringList toasts;
        std::optional<EditType> sheet;
        qsizetype records;
        int notices;
    };
    const auto outcome = [&](const Case& c, bool reference) {
        if (c.readOnly)
            open(QSizeF(60, 40), EnterEditType::localMinePattern,
                 compat::TemplateCompatLevel::danger);
        else
            open(QSizeF(60, 40));
        load(mixed());
        for (int i = 0; i < c.selected.size(); ++i) tap(c.selected[i], i > 0);
        toasts.clear();
        sheets.clear();
        notices = 0;
        listen();
        ctrl = c.ctrl;
        if (reference) {
            // Each shown element as it is when its turn comes.
            for (const auto& e : mixed()) {
                const DrawAttributeItem now = get(e.id);
                if (now.isShow && !now.selected) dm->chooseCurrentItem(now);
            }
        } else {
            dm->chooseAllItem();
        }
        ctrl = false;
        QObject::disconnect(&cs(), nullptr, &receiver, nullptr);
        // Each tab's box has an id of its own.
        DrawList list = cs().drawList();
        for (auto& e : list)
            if (model::isMultipleBox(e)) e.id.clear();
        return Outcome{list, toasts, sheets.isEmpty() ? std::nullopt : std::optional(sheets.last()),
                       cs().recordList().size(), notices};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome tapped = outcome(c, true);
        const Outcome all = outcome(c, false);
        EXPECT_EQ(all.list, tapped.list);
        EXPECT_EQ(all.toasts, tapped.toasts);
        EXPECT_EQ(all.sheet, tapped.sheet);
        EXPECT_EQ(all.records, tapped.records);
        // One notice for the whole walk, none when it changed nothing.
        EXPECT_EQ(all.notices, tapped.notices > 0 ? 1 : 0);
    }
}

TEST_F(BatchedEditsTest, UndoAndRedoOfAMoveOfAllSelectEverythingAgainInOneNotice) {
    DrawList items;
    for (int i = 0; i < 40; ++i)
        items << box(i % 2 ? EditType::text : EditType::shape,
                     QRectF(1 + i % 8 * 6, 1 + i / 8 * 6, 5, 4), i % 3 * 30);
    const QStringList ids = load(items);
    ctrl = true;
    dm->chooseAllItem();
    ctrl = false;
    ASSERT_EQ(selectedIds(), ids);
    const DrawAttributeItem frameBefore = theBox();
    dm->move({3, 2});
    const DrawAttributeItem frameMoved = theBox();
    ASSERT_EQ(frameMoved.origin, frameBefore.origin + QPointF(3, 2));
    listen();

    dm->undo();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(selectedIds(), ids);
    for (int i = 0; i < ids.size(); ++i) EXPECT_EQ(get(ids[i]).origin, items[i].origin);
    EXPECT_TRUE(theBox().isShow);
    EXPECT_EQ(theBox().origin, frameBefore.origin);
    EXPECT_EQ(theBox().size, frameBefore.size);
    EXPECT_EQ(dm->activeItem()->origin, frameBefore.origin);

    notices = 0;
    dm->restore();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(selectedIds(), ids);
    EXPECT_EQ(get(ids[5]).origin, items[5].origin + QPointF(3, 2));
    EXPECT_EQ(theBox().origin, frameMoved.origin);
    EXPECT_EQ(theBox().size, frameMoved.size);
    EXPECT_EQ(syncs.size(), 2);
}

// Typing into a field that keeps the caret while another element is chosen on the canvas: the
// second element's typing is a step of its own, undone without the first one's.
TEST_F(BatchedEditsTest, ATypingRunEndsWhenTheSelectionChanges) {
    const QStringList ids =
        load({box(EditType::text, QRectF(1, 1, 10, 5)), box(EditType::text, QRectF(1, 20, 10, 5))});
    const QString run = QStringLiteral("typing:1");
    tap(ids[0]);
    dm->upDateDrawText({.string = QStringLiteral("x"), .run = run});
    dm->upDateDrawText({.string = QStringLiteral("xy"), .run = run});
    tap(ids[1]);
    dm->upDateDrawText({.string = QStringLiteral("z"), .run = run});
    EXPECT_EQ(cs().recordList().size(), 3);
    dm->undo();
    EXPECT_EQ(get(ids[1]).textItem->content, QStringLiteral("abc"));
    EXPECT_EQ(get(ids[0]).textItem->content, QStringLiteral("xy"));
    dm->undo();
    EXPECT_EQ(get(ids[0]).textItem->content, QStringLiteral("abc"));
    EXPECT_FALSE(dm->canUndo());
}

}  // namespace
}  // namespace qm::editor::test
