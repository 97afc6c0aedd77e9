#pragma once
// The editor's intents: what its keys, menus and buttons ask of the editor's action table.
// They carry no behaviour; the editor screen answers them.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "element_model/items/edit_type.h"
#include "widgets/shortcuts/intent_actions.h"

namespace qm::widgets {

// Keys send intents without a context; buttons and menus send their own.
struct ContextIntent : Intent {
    QPointer<QWidget> context;
};
struct SaveIntent : ContextIntent {};
struct SaveAsIntent : ContextIntent {};
struct SaveAsImageIntent : Intent {};
struct PrintLabelIntent : ContextIntent {};
struct LabelCanvasSettingIntent : ContextIntent {};
struct UndoIntent : Intent {};
struct RedoIntent : Intent {};
// Keys send no value (a toggle of the first selected element); panels send the value to set.
struct TextStyleIntent : Intent {
    std::optional<bool> value;
};
struct TextBoldIntent : TextStyleIntent {};
struct TextItalicIntent : TextStyleIntent {};
struct TextUnderlineIntent : TextStyleIntent {};
struct TextReverseIntent : TextStyleIntent {};
struct LabelSelectAllIntent : Intent {};

struct LabelAddItemIntent : Intent {
    explicit LabelAddItemIntent(model::EditType t, QWidget* c = nullptr)
        : editType(t), context(c) {}
    model::EditType editType;
    QPointer<QWidget> context;
    // The palette button, so a picker opens beside it; keys leave it out.
    QWidget* anchor = nullptr;
};
// No element: the whole selection.
struct LabelRemoveItemIntent : Intent {
    std::optional<QString> elementId;
};

enum class OrientationType { top, bottom, left, right };
// Moves the selection by a distance in screen units.
struct LabelMoveIntent : Intent {
    LabelMoveIntent(OrientationType o, double d) : orientation(o), distance(d) {}
    OrientationType orientation;
    double distance;
};

}  // namespace qm::widgets
