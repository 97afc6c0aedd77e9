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
struct TextBoldIntent : Intent {};
struct TextItalicIntent : Intent {};
struct TextUnderlineIntent : Intent {};
struct TextReverseIntent : Intent {};
struct LabelSelectAllIntent : Intent {};

struct LabelAddItemIntent : Intent {
    explicit LabelAddItemIntent(model::EditType t) : editType(t) {}
    model::EditType editType;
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
