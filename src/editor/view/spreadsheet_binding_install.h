#pragma once
// Connects an editor tab to its spreadsheet state: the restore after the tab's first frame,
// the sync after undo and redo, the row written before saving, the record in the saved
// document, one print page per selected row, and the release when the tab closes.

#include <QString>

class QObject;

namespace qm::editor {

struct EditorTabHooks;

// The restore after the first frame; `context` bounds the frame callback.
void addSpreadsheetRestoreHooks(EditorTabHooks& hooks, QObject* context);
// The tab's draw manager, save flow and the program's print action.
void installSpreadsheetBinding(const QString& tabId);
// The tab closed: its state and snapshot go.
void releaseSpreadsheet(const QString& tabId);
// At start: snapshots of earlier runs (tab ids are new each run) are removed.
int removeStaleSpreadsheetSnapshots();
// Once at start, after the settings opened: the stale snapshots, the print action and the
// cloud list's refresh when the network comes back.
void installSpreadsheets();

}  // namespace qm::editor
