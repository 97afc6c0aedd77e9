#pragma once
// The program's side of saving a tab: toasts, the loading overlay, the name question, the
// thumbnail from the page renderer and the main window told of the new record. Fields
// already set (by tests or another screen) are kept.

#include <QString>
#include <QWidget>

#include "core/records/pattern_data.h"

namespace qm::editor {

void installSaveUi(QWidget* screen, const QString& tabId, const core::PatternData& record);

}  // namespace qm::editor
