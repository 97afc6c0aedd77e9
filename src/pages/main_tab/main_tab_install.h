#pragma once
// Puts the main window's screens into the shared openers: label tabs for new labels, the
// editor screen of a tab, the shortcuts sheet.

#include <QString>

#include "core/records/pattern_data.h"
namespace qm::editor {
class EditMainScreen;
struct CanvasArgItem;
}  // namespace qm::editor

namespace qm::pages {

// A label tab's editor: the screen with its keyboard layer and the program's save dialogs.
editor::EditMainScreen* buildEditorTab(const QString& tabID, editor::CanvasArgItem arg,
                                       const core::PatternData& record);

// Fills only what is not installed yet.
void installMainTabContents();

}  // namespace qm::pages
