#pragma once
// The editor's intents: what its keys, menus and buttons ask of the editor's action table.
// They carry no behaviour; the editor screen answers them.

#include <QString>
#include <optional>

#include "element_model/items/edit_type.h"
#include "widgets/shortcuts/intent_actions.h"

namespace qm::widgets {

struct SaveIntent : Intent {};
struct SaveAsIntent : Intent {};
struct SaveAsImageIntent : Intent {};
struct PrintLabelIntent : Intent {};
struct LabelCanvasSettingIntent : Intent {};
struct UndoIntent : Intent {};
struct RedoIntent : Intent {};
// A panel toggle gives the value; a key leaves it out and the handler negates the state.
struct TextBoldIntent : Intent {
    std::optional<bool> value;
};
struct TextItalicIntent : Intent {
    std::optional<bool> value;
};
struct TextUnderlineIntent : Intent {
    std::optional<bool> value;
};
struct TextReverseIntent : Intent {
    std::optional<bool> value;
};
struct LabelSelectAllIntent : Intent {};

struct LabelAddItemIntent : Intent {
    explicit LabelAddItemIntent(model::EditType t) : editType(t) {}
    model::EditType editType;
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
