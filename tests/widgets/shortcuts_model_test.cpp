// Shortcut descriptions, key order on the caps, and intents reaching the nearest table.
#include "widgets/shortcuts/shortcuts_model.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "support/widget_app.h"
#include "widgets/shortcuts/intent_actions.h"

using namespace qm::widgets;

namespace {
const bool kAppForShortcutsModelTest = (qm::test::widgetApp(), true);
}

// Meta, Control, Alt, Shift is the fixed order, whatever order the keys were given in; other keys
// follow as they came.
TEST(ShortcutsModel, KeysSortModifiersFirstInTheirFixedOrder) {
    const struct {
        KeySet given, sorted;
    } cases[] = {
        {{Qt::Key_Z, Qt::Key_Shift, Qt::Key_Control}, {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Z}},
        {{Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Control},
         {Qt::Key_Meta, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Shift}},
        // Two non-modifiers keep their order.
        {{Qt::Key_B, Qt::Key_A}, {Qt::Key_B, Qt::Key_A}},
        {{Qt::Key_Up, Qt::Key_Shift}, {Qt::Key_Shift, Qt::Key_Up}},
    };
    for (const auto& c : cases) EXPECT_EQ(sortedKeys(c.given), c.sorted);
}

TEST(ShortcutsModel, SequencesMatchExactlyTheKeysOfTheTable) {
    const struct {
        ShortcutsModel model;
        const char* sequence;
    } cases[] = {
        {MainTabShortcuts::newTab(), "Ctrl+N"},
        {MainTabShortcuts::closeTab(), "Ctrl+W"},
        {EditMainShortcuts::redo(), "Ctrl+Shift+Z"},
        {EditMainShortcuts::saveAs(), "Ctrl+Shift+S"},
        {EditMainShortcuts::textReverse(), "Ctrl+Shift+I"},
        {EditMainShortcuts::labelAddBorder(), "B"},
        {EditMainShortcuts::labelMoveLeftQuick(), "Shift+Left"},
    };
    for (const auto& c : cases) {
        // Fatal, because the next line reads index 0.
        ASSERT_EQ(c.model.keySets.size(), 1);
        // PortableText spells the keys the same on each platform and in each language, so the
        // expected strings can be fixed.
        EXPECT_EQ(toKeySequence(c.model.keySets[0]).toString(QKeySequence::PortableText),
                  QString::fromLatin1(c.sequence));
    }
    // No combination is bound twice.
    QSet<QString> seen;
    // One set serves both lists, so a combination used once among the file shortcuts and once
    // among the label shortcuts is caught too.
    for (const auto& list : {filesShortcuts(), labelShortcuts()})
        for (const auto& m : list)
            for (const auto& keys : m.keySets) {
                const QString s = toKeySequence(keys).toString(QKeySequence::PortableText);
                EXPECT_FALSE(seen.contains(s)) << s.toStdString();
                seen.insert(s);
            }
    // Adding or removing a label shortcut means changing this count.
    EXPECT_EQ(labelShortcuts().size(), 29);
}

// Deleting has two combinations, Backspace and Delete, which become two entries in that order.
// Comparing the shared pointers shows that both hold the same intent object, not equal copies.
TEST(ShortcutsModel, EveryCombinationMapsToTheOneIntent) {
    const auto intent = std::make_shared<NewFileIntent>();
    const auto map = EditMainShortcuts::labelDelete().toShortcutMap(intent);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].first, KeySet{Qt::Key_Backspace});
    EXPECT_EQ(map[1].first, KeySet{Qt::Key_Delete});
    EXPECT_EQ(map[0].second, intent);
    EXPECT_EQ(map[1].second, intent);
}

// The search climbs from the leaf through its parents. The leaf has no handlers and inner answers
// only the close intent, so the new-file intent goes on to outer. The close intent stops at inner;
// reaching outer's handler would fail the test.
TEST(IntentActions, TheNearestTableThatAnswersHandlesTheIntent) {
    QWidget outer;
    // Qt's parent chain owns inner and leaf, so they go with outer.
    auto* inner = new QWidget(&outer);
    auto* leaf = new QWidget(inner);
    int outerNew = 0, innerClose = 0;
    ActionTable::of(&outer).on<NewFileIntent>([&](const NewFileIntent&) { ++outerNew; });
    ActionTable::of(&outer).on<CloseFileIntent>([&](const CloseFileIntent&) { FAIL(); });
    ActionTable::of(inner).on<CloseFileIntent>([&](const CloseFileIntent&) { ++innerClose; });
    EXPECT_TRUE(maybeInvoke(leaf, NewFileIntent()));
    EXPECT_TRUE(maybeInvoke(leaf, CloseFileIntent(nullptr)));
    EXPECT_EQ(outerNew, 1);
    EXPECT_EQ(innerClose, 1);
    // With no parent and no handlers, nobody answers and the result is false.
    QWidget alone;
    EXPECT_FALSE(maybeInvoke(&alone, NewFileIntent()));
}
