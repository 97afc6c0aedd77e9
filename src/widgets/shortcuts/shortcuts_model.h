#pragma once
// Keyboard shortcuts described once: a display title and the key combinations that trigger
// it. The same descriptions bind the keys and fill the shortcuts sheet, so the sheet always
// shows exactly what is bound.

#include <QKeySequence>
#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "widgets/shortcuts/intent_actions.h"

namespace qm::widgets {

// One to three logical keys pressed together; Qt::Key_Control, Key_Shift, Key_Alt and
// Key_Meta stand for both physical keys of their kind.
using KeySet = QList<Qt::Key>;

// Meta, Ctrl, Alt and Shift count as modifiers.
bool isModifierKey(Qt::Key key);
// Modifiers first (Meta, Ctrl, Alt, Shift), then the other keys in their given order.
KeySet sortedKeys(const KeySet& keys);
// The cap text: arrows as arrows, modifiers and the editing keys by name, letters as letters.
QString keyLabel(Qt::Key key);
// The sequence that matches exactly these keys held together.
QKeySequence toKeySequence(const KeySet& keys);

struct ShortcutsModel {
    QString title;  // already translated
    QList<KeySet> keySets;

    ShortcutsModel(QString title, KeySet keySet);
    ShortcutsModel(QString title, QList<KeySet> keySets);

    // Each combination, in order, to the one intent.
    std::vector<std::pair<KeySet, IntentPtr>> toShortcutMap(IntentPtr intent) const;
};

// The main window's shortcuts; titles translated on each call.
namespace MainTabShortcuts {
ShortcutsModel newTab();
ShortcutsModel closeTab();
}  // namespace MainTabShortcuts

// The editor's shortcuts; titles translated on each call.
namespace EditMainShortcuts {
ShortcutsModel save();
ShortcutsModel saveAs();
ShortcutsModel print();
ShortcutsModel canvasSetting();
ShortcutsModel textBold();
ShortcutsModel textItalic();
ShortcutsModel textUnderline();
ShortcutsModel textReverse();
ShortcutsModel undo();
ShortcutsModel redo();
ShortcutsModel labelAddText();
ShortcutsModel labelAddQRCode();
ShortcutsModel labelAddOneCode();
ShortcutsModel labelAddDate();
ShortcutsModel labelAddDecal();
ShortcutsModel labelAddPicture();
ShortcutsModel labelAddSerialNumber();
ShortcutsModel labelAddBorder();
ShortcutsModel labelAddShape();
ShortcutsModel labelSelectAll();
ShortcutsModel labelDelete();
ShortcutsModel labelMoveUp();
ShortcutsModel labelMoveDown();
ShortcutsModel labelMoveLeft();
ShortcutsModel labelMoveRight();
ShortcutsModel labelMoveUpQuick();
ShortcutsModel labelMoveDownQuick();
ShortcutsModel labelMoveLeftQuick();
ShortcutsModel labelMoveRightQuick();
}  // namespace EditMainShortcuts

// The sheet's two sections.
QList<ShortcutsModel> filesShortcuts();
QList<ShortcutsModel> labelShortcuts();

}  // namespace qm::widgets
