#pragma once
// The three template lists of the library: the user's local and cloud templates and the
// shared ones of a category. The kind decides cache keys, card actions and how a record
// opens in the editor.

#include <QString>

#include "editor/model/edit_save_template_state.h"

namespace qm::library {

enum class PatternDataType { listLocalMine, listCloudMine, listCloudShare };

namespace PatternDataTypeExt {
// "listLocalMine", … (used inside keys).
QString name(PatternDataType type);
// "PatternDataType.listLocalMine", …
QString toString(PatternDataType type);
bool isServerResponse(PatternDataType type);
bool showActionsButton(PatternDataType type);
editor::EnterEditType enterEditType(PatternDataType type);
}  // namespace PatternDataTypeExt

}  // namespace qm::library
